import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Sorvel.DesignSystem

// One meeting of the list: its glyph, title, status badge and meta line; the card opens the
// meeting unless it is still processing, the menu beside it works either way.
Item {
    id: row
    required property string meetingID
    required property string title
    required property string statusTitle
    required property string statusTone
    required property bool isPulsing
    required property var metaItems
    required property int index
    required property bool canOpenDetail
    property bool isDeleting: false
    required property bool isTranscriptExportDisabled
    required property bool isSummaryExportDisabled
    signal open
    signal exportTranscript
    signal exportSummary
    signal deleteChosen

    // The row's tint by its position: accent, accent2, accent3, then again.
    readonly property string tint: ["accent", "accent2", "accent3"][Math.max(0, row.index) % 3]

    implicitHeight: Math.max(112, card.implicitHeight + 32)

    HoverHandler {
        id: hover
    }
    Rectangle {
        anchors.fill: parent
        radius: 16
        color: hover.hovered ? SorvelDesign.surfaceMixedWithBG2 : SorvelDesign.surface
        border.width: 1
        border.color: hover.hovered ? Qt.alpha(SorvelDesign.ink3, 0.45) : SorvelDesign.line
    }
    RowLayout {
        id: card
        anchors.fill: parent
        anchors.margins: 16
        spacing: 16

        AbstractButton {
            id: openButton
            objectName: "rowOpen"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumWidth: 0
            enabled: row.canOpenDetail
            Accessible.name: row.title
            Accessible.description: toolTipText
            readonly property string toolTipText: row.canOpenDetail
                                                  ? "Открыть встречу"
                                                  : "Встреча ещё обрабатывается. Открыть её можно будет после подготовки."
            ToolTip.visible: hover.hovered && openHover.hovered
            ToolTip.text: toolTipText
            ToolTip.delay: 600
            HoverHandler {
                id: openHover
            }
            onClicked: row.open()
            background: null
            contentItem: RowLayout {
                spacing: 16
                Rectangle {
                    implicitWidth: 80
                    implicitHeight: 80
                    radius: 16
                    color: SorvelDesign[row.tint + "Soft"]
                    border.width: 1
                    border.color: SorvelDesign[row.tint + "Line"]
                    MeetingGlyph {
                        anchors.centerIn: parent
                        width: 58
                        height: 58
                        seed: row.index
                        color: SorvelDesign[row.tint]
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    spacing: 0
                    Item {
                        id: titleRow
                        Layout.fillWidth: true
                        implicitHeight: Math.max(titleText.implicitHeight, badge.implicitHeight)
                        Text {
                            id: titleText
                            objectName: "rowTitle"
                            anchors.verticalCenter: parent.verticalCenter
                            width: Math.min(implicitWidth, titleRow.width - (badge.shown ? badge.width + 10 : 0))
                            text: row.title
                            textFormat: Text.PlainText
                            font: SorvelDesign.display(22)
                            color: SorvelDesign.ink
                            elide: Text.ElideRight
                        }
                        // Comes and goes with a fade and a move from the trailing edge; while it
                        // goes it keeps the last status it showed.
                        StatusBadge {
                            id: badge
                            objectName: "rowStatus"
                            readonly property bool shown: row.statusTitle !== ""
                            property string lastTitle
                            property string lastTone: "neutral"
                            x: titleText.width + 10
                            anchors.verticalCenter: parent.verticalCenter
                            visible: opacity > 0
                            opacity: shown ? 1 : 0
                            title: lastTitle
                            tone: lastTone
                            showsIndicator: true
                            isPulsing: row.isPulsing
                            transform: Translate {
                                x: badge.shown ? 0 : 16
                                Behavior on x {
                                    NumberAnimation { duration: 220; easing.type: Easing.OutQuad }
                                }
                            }
                            Behavior on opacity {
                                NumberAnimation { duration: 220; easing.type: Easing.OutQuad }
                            }
                            Component.onCompleted: {
                                lastTitle = row.statusTitle;
                                if (row.statusTone !== "")
                                    lastTone = row.statusTone;
                            }
                            // Title and tone arrive one after the other; each keeps its last real value.
                            Connections {
                                target: row
                                function onStatusTitleChanged() {
                                    if (row.statusTitle !== "")
                                        badge.lastTitle = row.statusTitle;
                                }
                                function onStatusToneChanged() {
                                    if (row.statusTone !== "")
                                        badge.lastTone = row.statusTone;
                                }
                            }
                        }
                    }
                    Row {
                        id: metaRow
                        objectName: "rowMeta"
                        visible: row.metaItems.length > 0
                        Layout.topMargin: 8
                        Layout.fillWidth: true
                        spacing: 14
                        Repeater {
                            model: row.metaItems
                            Text {
                                width: Math.min(implicitWidth, metaRow.width)
                                text: modelData
                                textFormat: Text.PlainText
                                font: SorvelDesign.system(12, Font.Normal, true)
                                color: SorvelDesign.ink3
                                elide: Text.ElideMiddle
                            }
                        }
                    }
                }
            }
        }
        MeetingActionsMenu {
            objectName: "rowMenu"
            Layout.alignment: Qt.AlignVCenter
            faceColor: SorvelDesign.bg2
            isTranscriptExportDisabled: row.isTranscriptExportDisabled
            isSummaryExportDisabled: row.isSummaryExportDisabled
            isDeleteDisabled: row.isDeleting
            onExportTranscript: row.exportTranscript()
            onExportSummary: row.exportSummary()
            onDeleteChosen: row.deleteChosen()
        }
    }
}

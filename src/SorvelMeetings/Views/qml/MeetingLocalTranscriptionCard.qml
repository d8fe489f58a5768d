import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Sorvel.DesignSystem
import Sorvel.Meetings.Views

// How far the local speech model is from ready, its progress, and the button that prepares it.
Rectangle {
    id: card
    required property MeetingRecordRegionModel regionModel
    readonly property var look: regionModel.runtimeCard

    implicitHeight: row.implicitHeight + 24
    radius: 12
    color: SorvelDesign.surface
    border.width: 1
    border.color: SorvelDesign.line

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        anchors.topMargin: 12
        anchors.bottomMargin: 12
        spacing: 10

        SorvelIcon {
            objectName: "runtimeIcon"
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 1
            name: card.look.iconName
            size: 15
            color: SorvelDesign[card.look.iconColor]
            strokeWidth: 1.5
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 4
            Text {
                objectName: "runtimeTitle"
                Layout.fillWidth: true
                text: card.look.title
                font: SorvelDesign.body(13, Font.DemiBold)
                color: SorvelDesign.ink
            }
            Text {
                objectName: "runtimeMessage"
                Layout.fillWidth: true
                text: card.look.message
                textFormat: Text.PlainText
                font: SorvelDesign.body(12)
                color: SorvelDesign.ink3
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
            }
            RowLayout {
                objectName: "runtimeProgress"
                visible: card.look.showsProgress
                Layout.fillWidth: true
                spacing: 8
                ProgressBar {
                    objectName: "runtimeProgressBar"
                    Layout.fillWidth: true
                    from: 0
                    to: 1
                    indeterminate: card.look.progressFraction === undefined
                    value: card.look.progressFraction ?? 0
                }
                Text {
                    objectName: "runtimePercent"
                    visible: card.look.progressFraction !== undefined
                    Layout.preferredWidth: 36
                    horizontalAlignment: Text.AlignRight
                    text: card.look.percentText ?? ""
                    font: SorvelDesign.system(11, Font.DemiBold, true)
                    color: SorvelDesign.ink2
                }
            }
        }
        SorvelButton {
            objectName: "prepareRuntime"
            visible: card.look.showsPrepareButton
            Layout.alignment: Qt.AlignTop
            enabled: card.look.prepareEnabled
            opacity: enabled ? 1 : 0.5
            variant: "ghost"
            size: "small"
            text: card.look.prepareLabel
            onClicked: card.regionModel.prepareRuntime()
        }
    }
}

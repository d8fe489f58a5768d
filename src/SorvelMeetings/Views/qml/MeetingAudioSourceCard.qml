import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Sorvel.DesignSystem
import Sorvel.Meetings.Views

// What a recording captures: the microphone, and from the computer nothing, all of its sound or
// one application's, chosen in the picker under the source row.
Rectangle {
    id: card
    required property MeetingRecordRegionModel regionModel
    property bool pickerOpen: false
    property bool showAllApplications: false
    signal pickerOpenRequested(bool open)
    signal showAllRequested()
    signal openSettings()
    readonly property var microphone: regionModel.microphone

    implicitHeight: column.implicitHeight + 28
    radius: 12
    color: SorvelDesign.surface
    border.width: 1
    border.color: SorvelDesign.line

    component CardLabel: Text {
        property string label
        text: label.toUpperCase()
        font: SorvelDesign.tracked(SorvelDesign.body(11, Font.Medium), 0.6)
        color: SorvelDesign.ink3
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 14
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            CardLabel {
                label: "Что записывать"
            }
            Item {
                Layout.fillWidth: true
            }
            AbstractButton {
                objectName: "refreshApplications"
                visible: card.regionModel.showsRefreshButton
                implicitWidth: 16
                implicitHeight: 16
                hoverEnabled: true
                ToolTip.visible: hovered
                ToolTip.delay: 600
                ToolTip.text: "Обновить список приложений"
                contentItem: SorvelIcon {
                    name: "undo"
                    size: 12
                    color: SorvelDesign.ink3
                    strokeWidth: 1.5
                }
                onClicked: card.regionModel.refreshApplications()
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 2
            Layout.bottomMargin: 2
            spacing: 10
            SorvelIcon {
                name: "mic"
                size: 14
                color: SorvelDesign.ink2
                strokeWidth: 1.5
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 1
                Text {
                    Layout.fillWidth: true
                    text: "Мой микрофон"
                    font: SorvelDesign.body(13, Font.Medium)
                    color: SorvelDesign.ink
                }
                Text {
                    objectName: "microphoneState"
                    text: card.microphone.stateLine
                    font: SorvelDesign.body(11, Font.Medium)
                    color: SorvelDesign.ink3
                }
            }
            Item {
                implicitWidth: microphoneSwitch.implicitWidth
                implicitHeight: microphoneSwitch.implicitHeight
                // A disabled switch takes no hover, so the hint hangs on the space around it.
                ToolTip.visible: tooltipArea.containsMouse && card.microphone.tooltip !== ""
                ToolTip.delay: 600
                ToolTip.text: card.microphone.tooltip
                Switch {
                    id: microphoneSwitch
                    objectName: "microphoneSwitch"
                    checked: card.microphone.isOn
                    enabled: card.microphone.enabled
                    opacity: card.microphone.opacity
                    // The basic style fills a checked track with the palette's dark colour.
                    palette.dark: SorvelDesign.accent
                    onToggled: {
                        card.regionModel.setMicrophone(checked);
                        // The store decides: a refused write springs back.
                        checked = Qt.binding(() => card.microphone.isOn);
                    }
                }
                MouseArea {
                    id: tooltipArea
                    anchors.fill: parent
                    hoverEnabled: true
                    acceptedButtons: Qt.NoButton
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: SorvelDesign.line
        }

        CardLabel {
            label: "Звук с компьютера"
        }

        AbstractButton {
            id: sourceRow
            objectName: "audioSourceRow"
            Layout.fillWidth: true
            implicitHeight: 38
            enabled: card.regionModel.canEditRecordingSetup
            leftPadding: 10
            rightPadding: 10
            background: Rectangle {
                radius: 12
                color: SorvelDesign.bg
                border.width: 1
                border.color: SorvelDesign.line
            }
            contentItem: RowLayout {
                spacing: 10
                MeetingAudioSourceIcon {
                    objectName: "selectedSourceIcon"
                    implicitWidth: 22
                    implicitHeight: 22
                    source: card.regionModel.selectedSourceIcon
                    tint: SorvelDesign.ink3
                }
                Text {
                    objectName: "selectedSourceTitle"
                    Layout.fillWidth: true
                    text: card.regionModel.selectedSourceTitle
                    textFormat: Text.PlainText
                    font: SorvelDesign.body(13)
                    color: SorvelDesign.ink
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                SorvelIcon {
                    name: "more"
                    size: 11
                    color: SorvelDesign.ink3
                    strokeWidth: 1.5
                }
            }
            onClicked: {
                card.regionModel.pressSourceRow();
                card.pickerOpenRequested(true);
            }

            Popup {
                id: popover
                objectName: "audioSourcePopover"
                y: sourceRow.height + 6
                padding: 0
                closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
                onClosed: if (card.pickerOpen) card.pickerOpenRequested(false)
                Component.onCompleted: if (card.pickerOpen) open()
                Connections {
                    target: card
                    function onPickerOpenChanged() {
                        if (card.pickerOpen) popover.open();
                        else popover.close();
                    }
                }
                background: Rectangle {
                    color: SorvelDesign.surface
                    radius: 12
                    border.width: 1
                    border.color: SorvelDesign.line
                }
                contentItem: MeetingAudioSourcePicker {
                    regionModel: card.regionModel
                    showAllApplications: card.showAllApplications
                    onChosen: card.pickerOpenRequested(false)
                    onShowAllRequested: card.showAllRequested()
                    onOpenSettings: card.openSettings()
                }
            }
        }

        MeetingScreenPermissionCallout {
            objectName: "cardScreenCallout"
            Layout.fillWidth: true
            visible: card.regionModel.showsCardCallout
            onOpenSettings: card.openSettings()
        }

        Text {
            objectName: "audioSourceHint"
            Layout.fillWidth: true
            text: card.regionModel.audioSourceHint
            textFormat: Text.PlainText
            font: SorvelDesign.body(11, Font.Medium)
            color: SorvelDesign.ink3
            wrapMode: Text.Wrap
        }
    }
}

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Sorvel.DesignSystem
import Sorvel.Meetings.Views

// The big button that starts and stops a meeting recording, where the run stands, the speaker
// step's progress, the run's error and the retry of a failed transcription.
Rectangle {
    id: card
    required property MeetingRecordRegionModel regionModel
    readonly property var look: regionModel.recordingCard
    readonly property color buttonColor: SorvelDesign[look.buttonColor]

    implicitHeight: column.implicitHeight + 72
    radius: 20
    color: SorvelDesign.surface
    border.width: 1
    border.color: SorvelDesign.line

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 36
        spacing: 20

        AbstractButton {
            id: mainButton
            objectName: "recordingButton"
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 96
            implicitHeight: 96
            enabled: card.look.canUseButton
            opacity: card.look.looksAvailable ? 1 : 0.62
            onClicked: card.regionModel.toggleRecording()
            background: Item {
                DropShadow {
                    cached: true
                    anchors.fill: disc
                    source: disc
                    color: Qt.alpha(card.buttonColor, 0.35)
                    radius: 18
                    samples: 37
                    verticalOffset: 8
                    transparentBorder: true
                }
                Rectangle {
                    id: disc
                    anchors.fill: parent
                    radius: width / 2
                    color: card.buttonColor
                }
            }
            contentItem: Item {
                SorvelIcon {
                    objectName: "recordingButtonIcon"
                    anchors.centerIn: parent
                    name: card.look.buttonIcon
                    size: 36
                    color: "white"
                    strokeWidth: 1.5
                }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignHCenter
            spacing: 8
            Text {
                objectName: "recordingTitle"
                Layout.alignment: Qt.AlignHCenter
                text: card.look.title
                font: SorvelDesign.display(22)
                color: SorvelDesign.ink
            }
            Text {
                objectName: "recordingMessage"
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: 420
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: card.look.message
                textFormat: Text.PlainText
                font: SorvelDesign.body(13)
                color: SorvelDesign.ink3
                lineHeightMode: Text.FixedHeight
                lineHeight: font.pixelSize + 4
                wrapMode: Text.Wrap
            }
            ColumnLayout {
                objectName: "diarizationProgress"
                visible: card.look.showsDiarization
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: 360
                Layout.fillWidth: true
                Layout.topMargin: 4
                spacing: 6
                ProgressBar {
                    Layout.fillWidth: true
                    from: 0
                    to: 1
                    indeterminate: card.look.diarizationFraction === undefined
                    value: card.look.diarizationFraction ?? 0
                }
                Text {
                    objectName: "diarizationCaption"
                    Layout.alignment: Qt.AlignHCenter
                    text: card.look.diarizationCaption
                    font: SorvelDesign.system(12, Font.DemiBold, true)
                    color: SorvelDesign.ink2
                }
            }
        }

        MeetingRecordingErrorBanner {
            objectName: "recordingError"
            visible: card.look.errorMessage !== undefined
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: 520
            Layout.fillWidth: true
            message: card.look.errorMessage ?? ""
            actions: card.look.errorActions
            onActionPressed: pane => card.regionModel.openPrivacySettings(pane)
        }

        SorvelButton {
            id: retry
            objectName: "retryTranscription"
            visible: card.look.canRetryTranscription
            Layout.alignment: Qt.AlignHCenter
            variant: "ghost"
            size: "medium"
            text: "Повторить расшифровку"
            onClicked: card.regionModel.retryTranscription()
            contentItem: Row {
                spacing: 7
                SorvelIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "undo"
                    size: 14
                    color: SorvelDesign.ink2
                    strokeWidth: 1.5
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: retry.text
                    font: retry.font
                    color: retry.foreground
                }
            }
        }
    }
}

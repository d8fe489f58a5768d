import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design
import Sorvel.Proto.People
import Sorvel.Proto.Playback

// One transcript turn: speaker (picture, pip, name and role), the important chip, the text, and
// the time that plays from there. The name opens the naming panel under the turnRow.
Item {
    id: turnRow

    required property TranscriptModel transcript
    required property int index
    required property string turnID
    required property var voice
    required property string voiceName
    // The person bound to the voice, "" for none: the avatar shows that person's picture.
    required property string person
    required property color voiceColor
    required property string text
    required property string time
    required property bool important
    required property string importantAt
    required property string roleCaption
    required property bool playing

    property bool renaming: false
    readonly property bool hovering: hover.hovered

    objectName: "detail.turn." + index
    implicitHeight: layout.implicitHeight + 30 + 1

    HoverHandler {
        id: hover
    }
    Rectangle {
        visible: turnRow.playing
        width: 2
        height: turnRow.height
        color: Proto.trim
    }
    RowLayout {
        id: layout
        x: 28
        y: 15
        width: turnRow.width - 56
        spacing: 14

        SpeakerAvatar {
            objectName: "detail.turn." + turnRow.index + ".avatar"
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 1
            name: turnRow.voiceName
            person: turnRow.person
            size: 22
        }
        VoicePip {
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 5
            color: turnRow.voiceColor
            height: 15
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 5

            ProtoButton {
                id: nameChip
                objectName: "detail.turn." + turnRow.index + ".name"
                Layout.leftMargin: -6
                pressScale: 0.97
                background: Rectangle {
                    radius: 3
                    color: turnRow.hovering || turnRow.renaming ? Qt.alpha(Proto.ink, 0.1) : "transparent"
                }
                Row {
                    padding: 3
                    leftPadding: 6
                    rightPadding: 6
                    spacing: 5
                    Text {
                        text: turnRow.voiceName.toUpperCase()
                        textFormat: Text.PlainText
                        font: SorvelDesign.tracked(Proto.sans(10, Font.DemiBold), 1.6)
                        color: turnRow.voiceColor
                    }
                    Text {
                        visible: turnRow.roleCaption !== ""
                        text: turnRow.roleCaption.toUpperCase()
                        textFormat: Text.PlainText
                        font: SorvelDesign.tracked(Proto.sans(10), 1.4)
                        color: Qt.alpha(turnRow.voiceColor, 0.65)
                    }
                    SymbolImage {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: turnRow.hovering || turnRow.renaming
                        name: turnRow.renaming ? "chevron.up" : "pencil"
                        pointSize: 8
                        weight: Font.DemiBold
                        color: turnRow.voiceColor
                    }
                }
                onClicked: {
                    turnRow.renaming = !turnRow.renaming;
                    Sounds.tap("swipe_left");
                }
            }
            Row {
                visible: turnRow.important
                spacing: 5
                Rectangle {
                    width: chipText.implicitWidth + 12
                    height: 16
                    radius: 3
                    color: Proto.trim
                    Text {
                        id: chipText
                        anchors.centerIn: parent
                        text: "ВАЖНО"
                        font: SorvelDesign.tracked(Proto.sans(9, Font.DemiBold), 1.4)
                        color: Proto.onLight
                    }
                }
                Text {
                    visible: turnRow.importantAt !== ""
                    text: turnRow.importantAt
                    font: Proto.sans(10, Font.Medium)
                    color: Proto.trim
                }
            }
            EditableTurnText {
                objectName: "detail.turn." + turnRow.index + ".text"
                Layout.fillWidth: true
                transcript: turnRow.transcript
                row: turnRow.index
                plain: turnRow.text
                turnID: turnRow.turnID
                spoken: turnRow.playing
                TapHandler {
                    enabled: turnRow.transcript.playerReady && !TranscriptEdit.editing
                    onTapped: turnRow.transcript.playFromText(turnRow.index)
                }
            }
            ShotStrip {
                objectName: "detail.turn." + turnRow.index + ".shots"
                Layout.fillWidth: true
                shots: RecordShots.revision >= 0 && turnRow.transcript.revision >= 0 ? turnRow.transcript.shotsOf(turnRow.index) : []
            }
        }
        ProtoButton {
            objectName: "detail.turn." + turnRow.index + ".time"
            Layout.alignment: Qt.AlignTop
            Layout.leftMargin: 12
            Layout.topMargin: 1
            pressScale: 0.97
            enabled: turnRow.transcript.playerHolds
            Text {
                text: turnRow.time
                font: Proto.sans(12, Font.Medium)
                color: turnRow.playing ? Proto.trim : turnRow.hovering ? Proto.ink : Proto.ink3
            }
            onClicked: turnRow.transcript.playFromTime(turnRow.index)
        }
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Qt.alpha(Proto.hair, Proto.hair.a * 0.5)
    }

    // The naming panel is made when it opens: a row on screen carries no popup of its own.
    Loader {
        objectName: "detail.turn." + turnRow.index + ".naming"
        active: turnRow.renaming
        sourceComponent: Item {
            Popup {
                id: popover
                objectName: "detail.namingPopover"
                y: turnRow.height
                x: 28
                padding: 0
                visible: true
                closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
                onClosed: turnRow.renaming = false
                background: Rectangle {
                    color: Proto.nav
                    radius: 10
                    border.width: 1
                    border.color: Qt.alpha(Proto.ink, 0.16)
                }
                contentItem: SpeakerAssign {
                    voice: turnRow.voice
                    itemID: turnRow.transcript.itemID
                    onClose: turnRow.renaming = false
                }
            }
        }
    }
}

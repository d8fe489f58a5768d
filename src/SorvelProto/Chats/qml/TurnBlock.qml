import QtQuick
import QtQuick.Layouts
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design
import Sorvel.Proto.People

// One message of the conversation: the marker, the author, the text as plain text, the source
// chips, the actions of an answer and, for a failed question, the retry row.
Item {
    id: block

    property var turn
    signal retry

    implicitHeight: row.implicitHeight + 30

    RowLayout {
        id: row
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 28
        anchors.rightMargin: 28
        y: 15
        spacing: 14

        Item {
            Layout.alignment: Qt.AlignTop
            implicitWidth: block.turn.mine ? 22 : 5
            implicitHeight: block.turn.mine ? 23 : 18

            SpeakerAvatar {
                visible: block.turn.mine
                y: 1
                name: "Ты"
                size: 22
            }
            VoicePip {
                visible: !block.turn.mine
                y: 3
                implicitHeight: 15
                color: Proto.trim
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 7

            Text {
                text: block.turn.mine ? "ТЫ" : "SORVEL"
                color: block.turn.mine ? "#FFFFFF" : Proto.trim
                font: SorvelDesign.tracked(Proto.sans(10, Font.DemiBold), 1.6)
            }
            Text {
                objectName: block.objectName + ".text"
                Layout.fillWidth: true
                text: block.turn.text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                lineHeightMode: Text.FixedHeight
                lineHeight: 20
                color: Proto.ink
                font: Proto.sans(15)
            }
            Flow {
                visible: block.turn.sources.length > 0
                Layout.fillWidth: true
                Layout.topMargin: 2
                spacing: 6

                Repeater {
                    model: block.turn.sources
                    SourceChip {
                        required property var modelData
                        required property int index
                        objectName: block.objectName + ".source." + index
                        source: modelData
                        onOpened: ChatState.openSource(block.turn.id, index)
                    }
                }
            }
            Row {
                visible: !block.turn.mine
                Layout.topMargin: 4
                spacing: 6

                ChatAction {
                    objectName: block.objectName + ".copy"
                    symbol: "doc.on.doc"
                    title: "Скопировать"
                    onClicked: ChatState.copy(block.turn.id)
                }
                ChatAction {
                    symbol: "speaker.wave.2"
                    title: "Озвучить"
                    onClicked: ChatState.readAloud(block.turn.id)
                }
                ChatAction {
                    symbol: "arrow.triangle.2.circlepath"
                    title: "Спросить иначе"
                    onClicked: ChatState.askAgain()
                }
                ChatAction {
                    objectName: block.objectName + ".up"
                    symbol: block.turn.rating === "up" ? "hand.thumbsup.fill" : "hand.thumbsup"
                    active: block.turn.rating === "up"
                    Accessible.name: "Хороший ответ"
                    onClicked: ChatState.rate(block.turn.id, "up")
                }
                ChatAction {
                    objectName: block.objectName + ".down"
                    symbol: block.turn.rating === "down" ? "hand.thumbsdown.fill" : "hand.thumbsdown"
                    active: block.turn.rating === "down"
                    Accessible.name: "Плохой ответ"
                    onClicked: ChatState.rate(block.turn.id, "down")
                }
            }
            Row {
                visible: block.turn.failed
                Layout.topMargin: 4
                spacing: 9

                SymbolImage {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 11
                    height: 11
                    name: "exclamationmark.triangle"
                    pointSize: 10
                    weight: Font.Medium
                    color: Proto.trim
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Не отправилось. Нажми «Повторить» - задам заново."
                    color: Proto.trim
                    font: Proto.sans(12)
                }
                ProtoButton {
                    objectName: block.objectName + ".retry"
                    anchors.verticalCenter: parent.verticalCenter
                    implicitWidth: retryLabel.implicitWidth
                    implicitHeight: retryLabel.implicitHeight
                    Accessible.name: "ПОВТОРИТЬ"
                    onClicked: block.retry()

                    Text {
                        id: retryLabel
                        text: "ПОВТОРИТЬ"
                        color: Proto.trim
                        font: SorvelDesign.tracked(Proto.sans(10, Font.DemiBold), 1.2)
                    }
                }
            }
        }
    }
    Hair {
        anchors.bottom: parent.bottom
        width: parent.width
        color: Qt.alpha(Proto.hair, Proto.hair.a * 0.5)
    }
}

import QtQuick
import QtQuick.Controls.Basic
import Sorvel.DesignSystem
import Sorvel.Proto.Design
import Sorvel.Proto.Journal

// The card that takes the user's description of what went wrong and sends it with the report.
// Escape and "Закрыть" run closed(); the shell lays it over the window while the report is open.
Rectangle {
    id: card

    signal closed()

    width: 460
    implicitHeight: content.implicitHeight + 52
    height: implicitHeight
    radius: 14
    color: Proto.read
    clip: true
    focus: true
    Keys.onEscapePressed: card.closed()

    Column {
        id: content
        x: 26
        y: 26
        width: parent.width - 52
        spacing: 0

        Text {
            text: "Что пошло не так?"
            font: Proto.sans(20, Font.Medium)
            color: Proto.ink
        }
        Text {
            width: parent.width
            topPadding: 10
            text: "Опиши своими словами. Вместе с описанием уйдут только время и тип последних событий журнала. Названия записей, имена файлов и текст строк не отправляются."
            font: Proto.sans(12)
            color: Proto.ink2
            wrapMode: Text.Wrap
            lineHeightMode: Text.FixedHeight
            lineHeight: explanationMetrics.height + 3

            FontMetrics {
                id: explanationMetrics
                font: Proto.sans(12)
            }
        }
        Item {
            width: 1
            height: 14
        }
        Rectangle {
            width: parent.width
            height: 110
            radius: 6
            color: Qt.alpha(Proto.ink, 0.06)
            border.width: 1
            border.color: Proto.hair

            ScrollView {
                anchors.fill: parent

                TextArea {
                    id: editor
                    objectName: "editor"
                    padding: 8
                    font: Proto.sans(13)
                    color: Proto.ink
                    wrapMode: TextEdit.Wrap
                    background: null
                    focus: true
                    // The report keeps the text while the card is closed, and empties it once sent.
                    Component.onCompleted: text = ProblemReport.text
                    onTextChanged: if (ProblemReport.text !== text) ProblemReport.text = text
                    Keys.onEscapePressed: card.closed()

                    Connections {
                        target: ProblemReport
                        function onTextChanged() {
                            if (editor.text !== ProblemReport.text) editor.text = ProblemReport.text
                        }
                    }
                }
            }
        }
        Text {
            id: result
            objectName: "result"
            width: parent.width
            visible: ProblemReport.result !== ""
            topPadding: 10
            text: ProblemReport.result
            font: Proto.sans(12)
            color: Proto.trim
            wrapMode: Text.Wrap
        }
        Item {
            width: 1
            height: 16
        }
        Row {
            spacing: 10

            ProtoButton {
                id: sendButton
                objectName: "send"
                anchors.verticalCenter: parent.verticalCenter
                enabled: !ProblemReport.sending
                pressScale: 0.97
                Accessible.name: "Отправить"
                onClicked: ProblemReport.send()

                Rectangle {
                    implicitWidth: sendLabel.implicitWidth + 40
                    implicitHeight: 38
                    radius: 6
                    color: Proto.trim

                    Row {
                        id: sendLabel
                        anchors.centerIn: parent
                        spacing: 8

                        BusyIndicator {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 14
                            height: 14
                            padding: 0
                            visible: ProblemReport.sending
                            running: visible
                            palette.dark: "white"
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Отправить"
                            font: Proto.sans(13, Font.DemiBold)
                            color: "white"
                        }
                    }
                }
            }
            ProtoButton {
                objectName: "close"
                anchors.verticalCenter: parent.verticalCenter
                pressScale: 0.97
                Accessible.name: "Закрыть"
                onClicked: card.closed()

                Text {
                    text: "Закрыть"
                    font: Proto.sans(12)
                    color: Proto.ink3
                }
            }
        }
    }
}

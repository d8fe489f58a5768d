import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// The question field under the conversation: 1 to 5 lines, Return sends and Shift+Return breaks
// the line; the send button, the hint and the volume counter.
Item {
    id: composer

    readonly property bool focused: field.activeFocus
    readonly property alias field: field

    implicitHeight: bar.implicitHeight + 1

    Hair {
        width: parent.width
        color: Proto.hair
    }
    Item {
        id: bar
        y: 1
        width: parent.width
        implicitHeight: content.implicitHeight + 28

        RaisedBar {
            anchors.fill: parent
            edge: "top"
        }
        ReadingColumn {
            anchors.fill: parent
            anchors.leftMargin: 24
            anchors.rightMargin: 24
            anchors.topMargin: 14
            anchors.bottomMargin: 14

            ColumnLayout {
                id: content
                width: parent.width
                spacing: 10

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12

                    ScrollView {
                        id: scroller
                        objectName: "chat.composer.scroll"
                        Layout.fillWidth: true
                        // One to five lines, scrolling past them.
                        Layout.preferredHeight: Math.min(field.implicitHeight,
                                                         5 * fieldMetrics.height + field.topPadding + field.bottomPadding)
                        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

                        TextArea {
                            id: field
                            objectName: "chat.composer.field"
                            text: ChatState.draft
                            onTextChanged: if (ChatState.draft !== text) ChatState.draft = text
                            placeholderText: "Спроси про свои записи"
                            placeholderTextColor: Proto.ink3
                            color: Proto.ink
                            font: Proto.sans(15)
                            wrapMode: TextEdit.Wrap
                            textFormat: TextEdit.PlainText
                            padding: 0
                            background: null
                            Keys.onReturnPressed: event => {
                                if (event.modifiers & Qt.ShiftModifier) {
                                    event.accepted = false;
                                    return;
                                }
                                ChatState.send();
                            }
                            Keys.onEnterPressed: event => Keys.returnPressed(event)
                        }
                    }
                    ProtoButton {
                        id: sendButton
                        objectName: "chat.composer.send"
                        pressScale: 0.92
                        enabled: ChatState.draft.length > 0
                        implicitWidth: 30
                        implicitHeight: 30
                        Accessible.name: "Отправить"
                        onClicked: ChatState.send()

                        Rectangle {
                            anchors.fill: parent
                            radius: 15
                            color: sendButton.enabled ? Proto.ink : Qt.alpha(Proto.ink, 0.2)
                        }
                        SymbolImage {
                            anchors.centerIn: parent
                            width: 13
                            height: 13
                            name: "arrow.up"
                            pointSize: 12
                            weight: Font.DemiBold
                            color: Proto.onLight
                        }
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 10

                    Text {
                        text: "Ответ придёт со ссылкой на место в записи"
                        color: Proto.ink3
                        font: Proto.sans(11)
                    }
                    Item {
                        Layout.fillWidth: true
                    }
                    Text {
                        objectName: "chat.composer.counter"
                        text: ChatState.counter
                        color: ChatState.counterLow ? Proto.trim : Proto.ink2
                        font: Proto.sans(11, Font.Medium)
                    }
                }
            }
        }
    }
    FontMetrics {
        id: fieldMetrics
        font: field.font
    }
}

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// The memory chat page: the header naming the picked chat, the conversation in the reading
// column (or the introduction with its example questions), the thinking line, the usage-limit
// card after a refused send, and the composer. Without a server account only the account card.
Rectangle {
    id: screen

    // AppState.chat; the header reads the picked chat through ChatState.
    property string chat

    objectName: "chatScreen"
    color: Proto.read

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 28
            Layout.rightMargin: 28
            Layout.topMargin: 44
            Layout.bottomMargin: 18
            spacing: 16

            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                spacing: 9

                Text {
                    objectName: "chat.title"
                    Layout.fillWidth: true
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    text: ChatState.headerTitle
                    color: Proto.ink
                    font: Proto.sans(22, Font.Medium)
                }
                Text {
                    objectName: "chat.subtitle"
                    textFormat: Text.PlainText
                    text: ChatState.headerSubtitle
                    color: Proto.ink2
                    font: SorvelDesign.tracked(Proto.sans(12, Font.Medium), 1.2)
                }
            }
            // The header's three buttons ("Показать связи", "Поделиться", "Ещё") have nothing to do
            // for a chat yet (the share sheet shares records): they stay hidden rather than dead.
        }
        Hair {
            Layout.fillWidth: true
            color: Proto.hair
        }
        Loader {
            Layout.fillWidth: true
            Layout.fillHeight: true
            sourceComponent: AuthState.localOnly ? localOnly : conversation
        }
    }

    Component {
        id: localOnly
        Item {
            NeedsAccount {
                width: parent.width
                action: "спрашивать у своих записей"
                because: "Ответы собирает сервер: он ищет по расшифровкам и приводит место в записи, откуда взят ответ."
            }
        }
    }

    Component {
        id: conversation
        ColumnLayout {
            spacing: 0

            ScrollView {
                id: scroller
                objectName: "chat.scroll"
                Layout.fillWidth: true
                Layout.fillHeight: true
                contentWidth: availableWidth
                ScrollBar.vertical.policy: ScrollBar.AlwaysOff
                ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

                ReadingColumn {
                    width: scroller.availableWidth
                    implicitHeight: turnsColumn.implicitHeight

                    ColumnLayout {
                        id: turnsColumn
                        width: parent.width
                        spacing: 0

                        ChatIntro {
                            visible: ChatState.shownTurns.length === 0 && !ChatState.isThinking
                            Layout.fillWidth: true
                        }
                        Repeater {
                            model: ChatState.shownTurns
                            TurnBlock {
                                required property var modelData
                                required property int index
                                objectName: "chat.turn." + index
                                Layout.fillWidth: true
                                turn: modelData
                                onRetry: ChatState.retry(modelData.id)
                            }
                        }
                        ThinkingRow {
                            visible: ChatState.isThinking
                            Layout.fillWidth: true
                            text: ChatState.thinking
                        }
                    }
                }
            }
            LimitFork {
                visible: ChatState.limitBlocked
                Layout.fillWidth: true
                Layout.leftMargin: 28
                Layout.rightMargin: 28
                Layout.bottomMargin: 18
            }
            Composer {
                Layout.fillWidth: true
            }
        }
    }
}

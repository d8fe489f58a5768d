import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// The widget's conversation with the assistant: the questions, the answers with their sources and
// offered actions, the thinking line, and the question box. The newest message stays in view
// unless the user scrolled away from it by more than 28 points.
ColumnLayout {
    id: dialogue

    readonly property var messages: AssistantViews.dialogueCards

    objectName: "widget.dialogue"
    spacing: 0

    function scrollToEnd() {
        list.scrollToEnd();
    }

    WidgetCardRows {
        id: shown
        cards: dialogue.messages
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 18
        Layout.rightMargin: 18
        Layout.topMargin: 16
        Layout.bottomMargin: 12
        spacing: 12

        ColumnLayout {
            spacing: 2
            Text {
                text: "Диалог с SORVEL"
                font: Proto.sans(14, Font.Medium)
                color: Proto.ink
            }
            RowLayout {
                spacing: 6
                Text {
                    objectName: "dialogue.status"
                    text: AssistantViews.liveAllowed ? "AI видит текущий разговор" : AssistantViews.scopeTitle
                    Layout.maximumWidth: 200
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font: Proto.sans(11)
                    color: Proto.ink2
                }
                WidgetTextButton {
                    visible: AssistantViews.liveAllowed
                    title: "Выключить"
                    onClicked: AssistantViews.revokeLiveAccess()
                }
            }
        }
        Item {
            Layout.fillWidth: true
        }
        WidgetTextButton {
            objectName: "dialogue.shrink"
            title: "Уменьшить"
            onClicked: WidgetController.setModeName("compact")
        }
        WidgetTextButton {
            objectName: "dialogue.collapse"
            title: "Свернуть"
            onClicked: WidgetController.setModeName("collapsed")
        }
    }
    Hair {
        Layout.fillWidth: true
        color: Proto.hair
    }
    WidgetFollowingList {
        id: list
        objectName: "dialogue.list"
        Layout.fillWidth: true
        Layout.fillHeight: true
        contentHeight: column.implicitHeight + 16
        threshold: 28

        onMeasured: atEnd => WidgetLayout.followsLatest = atEnd
        onContentHeightChanged: if (WidgetLayout.followsLatest) Qt.callLater(dialogue.scrollToEnd)
        onHeightChanged: if (WidgetLayout.followsLatest) Qt.callLater(dialogue.scrollToEnd)

        Column {
            id: column
            x: 18
            y: 14
            width: list.width - 36
            spacing: 18

            Repeater {
                model: shown
                Loader {
                    id: entry
                    required property string cardID
                    readonly property var card: shown.byID[cardID] || ({})
                    width: column.width
                    sourceComponent: card.kind === "question" ? questionView : card.kind === "ask" ? askView : answerView
                    onLoaded: item.card = Qt.binding(() => entry.card)
                }
            }
            ColumnLayout {
                objectName: "dialogue.thinking"
                visible: AssistantViews.asking
                spacing: 7
                Text {
                    text: "SORVEL"
                    font: SorvelDesign.tracked(Proto.sans(11, Font.DemiBold), 1.4)
                    color: Proto.trim
                }
                Text {
                    text: "Думаю…"
                    font: Proto.sans(15)
                    color: Proto.ink2
                }
            }
        }
    }
    Connections {
        target: AssistantViews
        function onAskingChanged() {
            if (WidgetLayout.followsLatest)
                Qt.callLater(dialogue.scrollToEnd);
        }
    }
    WidgetTextButton {
        objectName: "dialogue.latest"
        visible: !WidgetLayout.followsLatest
        Layout.alignment: Qt.AlignHCenter
        Layout.bottomMargin: 3
        title: "К последнему ответу"
        symbol: "chevron.down"
        trailingIcon: true
        onClicked: {
            WidgetLayout.followsLatest = true;
            Qt.callLater(dialogue.scrollToEnd);
        }
    }
    Hair {
        Layout.fillWidth: true
        color: Proto.hair
    }
    ColumnLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 18
        Layout.rightMargin: 18
        Layout.topMargin: 12
        Layout.bottomMargin: 12
        spacing: 6

        FloatingComposer {
            Layout.fillWidth: true
            chat: true
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            Text {
                Layout.fillWidth: true
                text: AssistantViews.asking ? "SORVEL готовит ответ…" : "История останется при сворачивании"
                font: Proto.sans(11)
                color: Proto.ink3
                elide: Text.ElideRight
            }
            Text {
                text: "Shift+Enter — новая строка"
                font: Proto.sans(11)
                color: Proto.ink3
            }
        }
    }

    Component {
        id: questionView
        QuestionBubble {
            property var card
            text: card ? card.text : ""
        }
    }
    Component {
        id: askView
        AskCardView {}
    }
    Component {
        id: answerView
        ColumnLayout {
            id: answer
            property var card: ({})
            spacing: 7
            Text {
                text: "SORVEL"
                font: SorvelDesign.tracked(Proto.sans(11, Font.DemiBold), 1.4)
                color: Proto.trim
            }
            TextEdit {
                objectName: "dialogue.answer"
                Layout.fillWidth: true
                text: answer.card.text || ""
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                font: Proto.sans(15)
                color: Proto.ink
                selectionColor: Proto.trim
            }
            Repeater {
                model: answer.card.sources || []
                WidgetSourceDisclosure {
                    required property var modelData
                    Layout.fillWidth: true
                    cardID: answer.card.id
                    source: modelData
                    compact: false
                }
            }
            Repeater {
                model: answer.card.offered || []
                WidgetTextButton {
                    required property var modelData
                    title: modelData.title
                    onClicked: AssistantViews.runAction(answer.card.id, modelData.id)
                }
            }
        }
    }
}

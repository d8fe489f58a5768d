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
        list.positionViewAtEnd();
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
                    text: AssistantViews.liveAllowed ? "AI видит текущий разговор" : "Все записи"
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
    ListView {
        id: list
        objectName: "dialogue.list"
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        spacing: 18
        topMargin: 14
        bottomMargin: 2
        boundsBehavior: Flickable.StopAtBounds
        model: dialogue.messages
        ScrollBar.vertical: ScrollBar {}

        onContentYChanged: WidgetLayout.followsLatest = contentY + height >= contentHeight - 28 - originY
        onCountChanged: if (WidgetLayout.followsLatest) Qt.callLater(dialogue.scrollToEnd)

        delegate: Loader {
            required property var modelData
            x: 18
            width: list.width - 36
            sourceComponent: modelData.kind === "question" ? questionView : modelData.kind === "ask" ? askView : answerView
            onLoaded: item.card = modelData
        }
        footer: Item {
            width: list.width
            height: AssistantViews.asking ? thinking.height + 18 : 1
            ColumnLayout {
                id: thinking
                visible: AssistantViews.asking
                x: 18
                y: 18
                spacing: 7
                Text {
                    text: "SORVEL"
                    font: SorvelDesign.tracked(Proto.sans(11, Font.DemiBold), 1.4)
                    color: Proto.trim
                }
                ThinkingBubble {}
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
            dialogue.scrollToEnd();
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
        AgentCardView {
            onClose: AssistantViews.dismiss(card.id)
        }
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

import QtQuick
import QtQuick.Layouts
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// The compact pane's first page: the question asked from the widget with its latest answer, its
// sources and offered actions, the question box, and one context button.
ColumnLayout {
    id: page

    readonly property var question: WidgetLayout.quickQuestion
    readonly property bool hasQuestion: question !== undefined && question !== null
    // Read again whenever the feed changes.
    readonly property var answer: AssistantViews.count >= 0 && AssistantViews.cards ? AssistantViews.latestAnswer(question) : ({})
    readonly property bool hasAnswer: answer.id !== undefined
    readonly property var context: AssistantViews.contextButton(WidgetLayout.scopeOpen, hasQuestion,
                                                                WidgetLayout.savedMoment, WidgetLayout.savedRecord)

    objectName: "widget.search"
    spacing: 0

    ColumnLayout {
        objectName: "widget.search.answerBlock"
        visible: page.hasQuestion && !WidgetLayout.scopeOpen
        Layout.fillWidth: true
        Layout.topMargin: 14
        Layout.bottomMargin: 8
        spacing: 7

        Text {
            objectName: "widget.search.question"
            Layout.fillWidth: true
            text: page.hasQuestion ? page.question : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font: Proto.sans(11)
            color: Proto.ink2
        }
        Text {
            objectName: "widget.search.searching"
            visible: AssistantViews.asking
            text: "Ищу в записях…"
            font: Proto.sans(17, Font.Medium)
            color: Proto.ink
        }
        ColumnLayout {
            visible: !AssistantViews.asking && page.hasAnswer
            Layout.fillWidth: true
            spacing: 7

            TextEdit {
                objectName: "widget.search.answer"
                Layout.fillWidth: true
                text: page.answer.text || ""
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                font: Proto.sans(17, Font.Medium)
                color: Proto.ink
                selectionColor: Proto.trim
            }
            Repeater {
                model: page.answer.sources || []
                WidgetSourceDisclosure {
                    required property var modelData
                    Layout.fillWidth: true
                    cardID: page.answer.id
                    source: modelData
                    compact: true
                }
            }
            Repeater {
                model: page.answer.offered || []
                WidgetTextButton {
                    required property var modelData
                    objectName: "widget.search.action"
                    title: modelData.title
                    onClicked: AssistantViews.runAction(page.answer.id, modelData.id)
                }
            }
            WidgetTextButton {
                objectName: "widget.search.continue"
                Layout.bottomMargin: 4
                title: "Продолжить диалог"
                symbol: "arrow.right"
                trailingIcon: true
                onClicked: WidgetController.setModeName("chat")
            }
        }
    }
    FloatingComposer {
        Layout.fillWidth: true
        Layout.topMargin: 12
        chat: false
    }
    RowLayout {
        Layout.fillWidth: true
        Layout.minimumHeight: 39
        spacing: 8

        WidgetScopePicker {
            objectName: "widget.search.scope"
            showsOptions: false
        }
        Item {
            Layout.fillWidth: true
        }
        WidgetTextButton {
            objectName: "widget.search.context"
            visible: page.context.kind !== "none"
            title: page.context.title
            symbol: page.context.kind === "toDialogue" ? "arrow.right" : ""
            trailingIcon: true
            onClicked: {
                switch (page.context.kind) {
                case "newQuestion":
                    WidgetLayout.quickQuestion = undefined;
                    WidgetLayout.draft = "";
                    break;
                case "toDialogue":
                    WidgetController.setModeName("chat");
                    break;
                case "moment":
                    WidgetLayout.page = "moment";
                    break;
                }
            }
        }
    }
    WidgetScopeOptions {
        objectName: "widget.search.scopeOptions"
        visible: WidgetLayout.scopeOpen
        Layout.fillWidth: true
        Layout.bottomMargin: 12
    }
}

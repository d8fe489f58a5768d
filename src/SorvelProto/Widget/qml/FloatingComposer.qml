import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// The question box with its round send button: in the dialogue (`chat`) or on the widget's
// search page. Return sends (Shift+Return makes a line in the dialogue); while a question is being
// answered the button stops it and nothing is sent.
Rectangle {
    id: composer

    property bool chat: false
    // Sending also widens the widget, as the assistant panel's composer does.
    property bool widens: false
    readonly property string draft: chat ? WidgetLayout.chatDraft : WidgetLayout.draft
    readonly property bool ready: draft.trim() !== ""
    readonly property bool asking: AssistantViews.asking
    property alias field: field

    implicitHeight: Math.max(field.implicitHeight, 32) + 18
    radius: 14
    color: Proto.wash
    border.color: field.activeFocus ? Qt.alpha(Proto.trim, 0.9) : Proto.hair
    border.width: 1

    function setDraft(text) {
        if (chat)
            WidgetLayout.chatDraft = text;
        else
            WidgetLayout.draft = text;
    }

    function send() {
        const question = draft.trim();
        if (question === "" || asking)
            return;
        setDraft("");
        if (widens) {
            if (WidgetLayout.mode === "collapsed")
                WidgetController.setModeName("compact");
            else if (WidgetLayout.mode === "compact" && AssistantViews.hasQuestion)
                WidgetController.setModeName("chat");
        } else if (!chat) {
            if (WidgetLayout.quickQuestion !== undefined)
                WidgetController.setModeName("chat");
            WidgetLayout.quickQuestion = question;
        }
        WidgetLayout.followsLatest = true;
        AssistantViews.ask(question);
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        anchors.topMargin: 9
        anchors.bottomMargin: 9
        spacing: composer.chat ? 10 : 6

        Flickable {
            id: scroller
            Layout.fillWidth: true
            Layout.alignment: composer.chat ? Qt.AlignBottom : Qt.AlignVCenter
            Layout.preferredHeight: Math.min(field.implicitHeight, field.lineBox * 5 + 10)
            contentHeight: field.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            flickableDirection: Flickable.VerticalFlick

            TextArea.flickable: TextArea {
                id: field

                // One line's height, for the five-line cap.
                readonly property real lineBox: Math.ceil(fontMetrics.lineSpacing)

                objectName: composer.chat ? "dialogue.field" : "widget.field"
                text: composer.draft
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                placeholderText: composer.chat ? "Уточни или задай следующий вопрос…"
                               : composer.widens ? (composer.asking ? "Ищу в твоих записях…" : "Спроси или скажи SORVEL")
                               : "Вспомнить…"
                placeholderTextColor: Proto.ink3
                font: Proto.sans(15)
                color: Proto.ink
                selectionColor: Proto.trim
                selectedTextColor: Proto.onLight
                topPadding: 5
                bottomPadding: 5
                leftPadding: 4
                rightPadding: 0
                background: null
                Accessible.name: placeholderText

                FontMetrics {
                    id: fontMetrics
                    font: field.font
                }

                onTextChanged: {
                    const kept = AssistantViews.limitDraft(text, composer.chat);
                    if (kept !== text) {
                        text = kept;
                        cursorPosition = text.length;
                    }
                    if (kept !== composer.draft)
                        composer.setDraft(kept);
                }
                // The widget window takes the keyboard only when the user presses into its field.
                onPressed: WidgetController.takeKeyboard(field)
                Keys.onReturnPressed: event => composer.returnPressed(event)
                Keys.onEnterPressed: event => composer.returnPressed(event)
                Keys.onEscapePressed: event => {
                    event.accepted = true;
                    // Like the widget's own Escape: open scope options close first.
                    if (WidgetLayout.scopeOpen)
                        WidgetLayout.scopeOpen = false;
                    else
                        WidgetController.setModeName("collapsed");
                }
                Component.onDestruction: WidgetController.releaseKeyboard(field)
            }
        }
        ProtoButton {
            objectName: composer.chat ? "dialogue.send" : "widget.send"
            Layout.alignment: composer.chat ? Qt.AlignBottom : Qt.AlignVCenter
            Layout.bottomMargin: composer.chat ? 2 : 0
            pressScale: 0.9
            implicitWidth: 32
            implicitHeight: 32
            enabled: composer.ready || composer.asking
            Accessible.name: composer.asking ? "Остановить ответ" : "Отправить вопрос"
            onClicked: {
                if (composer.asking)
                    AssistantViews.cancelAsk();
                else
                    composer.send();
            }
            background: Rectangle {
                radius: 16
                color: composer.ready || composer.asking ? Proto.trim : Proto.hair
            }
            SymbolImage {
                anchors.centerIn: parent
                name: composer.asking ? "stop.fill" : "arrow.up"
                pointSize: 13
                color: composer.ready || composer.asking ? Proto.onLight : Proto.ink3
            }
        }
    }

    function returnPressed(event) {
        // Shift+Return makes a new line in the dialogue; everywhere else Return sends, and never
        // makes a line, even when nothing is sent.
        if (chat && (event.modifiers & Qt.ShiftModifier)) {
            event.accepted = false;
            return;
        }
        event.accepted = true;
        send();
    }
}

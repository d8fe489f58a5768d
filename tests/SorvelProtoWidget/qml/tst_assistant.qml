import QtQuick
import QtTest
import Sorvel.DesignSystem
import Sorvel.Proto

// The assistant's views over seeded feed cards: the card view by kind, the panel's feed and its
// following of the newest card, the thinking dots, the search page's answer and the composer.
Item {
    id: root
    width: 900
    height: 900

    Column {
        AgentCardView {
            id: cardView
            width: 340
        }
        ThinkingBubble {
            id: thinking
            step: 20
        }
        ThinkingBubble {
            id: plainThinking
        }
        UnreadPulse {
            id: pulse
            count: 120
        }
        WidgetSearchPage {
            id: search
            width: 312
        }
    }
    FloatingDialogue {
        id: dialogue
        x: 0
        y: 500
        width: 380
        height: 380
    }
    NotchWidget {
        id: notch
        x: 450
        y: 540
    }
    AssistantPanel {
        id: panel
        x: 400
        width: 404
        height: 520
    }

    TestCase {
        name: "AssistantViews"
        when: windowShown

        function init() {
            // Cleared at once: no card of the last case is still fading out.
            probe.reduceMotion(true);
            probe.clearFeed();
            probe.reduceMotion(false);
            WidgetLayout.quickQuestion = undefined;
            WidgetLayout.draft = "";
        }

        function cardOf() {
            const cards = AssistantViews.cards;
            return cards[cards.length - 1];
        }

        function test_aCardsCloseButtonLineLimitAndBarFollowItsKind() {
            const longText = "строка ".repeat(400);
            const cases = [
                {kind: "person", close: true, lines: 4, bar: false},
                {kind: "brief", close: true, lines: 4, bar: false},
                {kind: "answer", close: true, lines: 24, bar: true},
                {kind: "mark", close: false, lines: 4, bar: false},
                {kind: "shot", close: false, lines: 4, bar: false},
                {kind: "status", close: false, lines: 4, bar: false},
            ];
            for (const c of cases) {
                probe.post(c.kind, "Заголовок", [longText], "", []);
                cardView.card = cardOf();
                compare(findChild(cardView, "card.close").visible, c.close, c.kind);
                compare(findChild(cardView, "card.bar").visible, c.bar, c.kind);
                compare(findChild(cardView, "card.icon").visible, !c.bar, c.kind);
                const line = findChild(cardView, "card.line");
                compare(line.maximumLineCount, c.lines, c.kind);
                tryVerify(() => line.truncated, 1000, c.kind + ": a long line is cut");
                compare(line.textFormat, Text.PlainText);
            }
        }

        function test_aMissingScreenshotDrawsNothingAndAnActionRunsByItsId() {
            probe.post("shot", "Снимок", ["00:12"], "/nowhere/shot.png", ["Открыть"]);
            cardView.card = cardOf();
            const shot = findChild(cardView, "card.shot");
            verify(!shot.visible, "no file: no picture");
            verify(findChild(cardView, "card.title").visible);
            AssistantViews.runAction(cardView.card.id, cardView.card.actions[0].id);
            compare(probe.ranActions(), ["Открыть"]);
            AssistantViews.runAction(cardView.card.id, "00000000-0000-0000-0000-000000000000");
            compare(probe.ranActions(), ["Открыть"], "an unknown action runs nothing");
        }

        function test_theThinkingDotsStepAndStandStillWithReducedMotion() {
            const seen = [];
            tryVerify(() => {
                if (seen.indexOf(thinking.phase) < 0)
                    seen.push(thinking.phase);
                return seen.length === 3;
            }, 2000, "every dot is lit in turn");
            compare(plainThinking.step, 320, "a dot stays lit 0.32 s");
            probe.reduceMotion(true);
            const phase = thinking.phase;
            wait(100);
            compare(thinking.phase, phase, "reduce motion stills the dots");
        }

        function test_theUnreadPulseShowsItsWholeCountAndItsHaloRepeatsEvery1100Ms() {
            compare(findChild(pulse, "pulse.count").text, "120");
            const motion = findChild(pulse, "pulse.motion");
            verify(motion.running);
            compare(motion.animations[0].duration, 1100);
            wait(1200);
            verify(motion.running, "it starts again after a cycle");
            probe.reduceMotion(true);
            verify(!motion.running, "reduce motion stills the halo");
        }

        function test_thePanelLeavesOutMarksAndShotsAndShowsItsHintWhenEmpty() {
            verify(findChild(panel, "panel.hintText").visible);
            probe.post("mark", "Важное на 00:05", [], "", []);
            probe.post("shot", "Снимок", [], "", []);
            verify(findChild(panel, "panel.hintText").visible, "marks and shots are not drawn");
            compare(panel.visibleCards.length, 0);
            probe.post("status", "Запись пошла", [], "", []);
            compare(panel.visibleCards.length, 1);
            verify(!findChild(panel, "panel.hintText").visible);
            compare(findChild(panel, "panel.idle").text, "Готов записать и помнить");
        }

        // The panel's drawn row of the card titled so, leaving or not.
        function panelRow(title) {
            const column = findChild(panel, "panel.column");
            for (let i = 0; i < column.children.length; ++i) {
                const row = column.children[i];
                if (row.objectName === "panel.card" && row.card.title === title) return row;
            }
            return null;
        }

        function test_aCardComesInGrowingAndGoesAfterFadingOutUnlessMotionIsReduced() {
            probe.post("post", "Пришла", ["строка"], "", []);
            let row = panelRow("Пришла");
            verify(row !== null);
            verify(row.opacity < 1 && row.scale < 1, "it starts faded and small");
            tryVerify(() => row.opacity === 1 && row.scale === 1, 2000, "and settles whole");

            AssistantViews.dismiss(row.card.id);
            compare(panel.visibleCards.length, 0, "the feed drops it at once");
            verify(panelRow("Пришла") === row, "its view stays while it fades, drawn as it was");
            verify(!row.enabled, "a leaving card takes no clicks");
            tryVerify(() => panelRow("Пришла") === null, 2000, "and goes once faded");
            verify(findChild(panel, "panel.hintText").visible);

            probe.reduceMotion(true);
            probe.post("post", "Сразу", ["строка"], "", []);
            row = panelRow("Сразу");
            compare(row.opacity, 1, "with reduce motion a card is there at once");
            compare(row.scale, 1);
            AssistantViews.dismiss(row.card.id);
            compare(panelRow("Сразу"), null, "and gone at once");
        }

        function test_theStateRowCrossFadesWhenARecordingStartsOrEnds() {
            const tools = findChild(panel, "panel.tools");
            const idle = findChild(panel, "panel.idle");
            verify(idle.visible && !tools.visible);
            try {
                probe.record(true);
                verify(idle.visible, "the idle line fades out");
                tryVerify(() => tools.opacity === 1 && !idle.visible, 2000, "the tools faded in, the line gone");
                probe.reduceMotion(true);
                probe.record(false);
                verify(idle.visible && idle.opacity === 1, "with reduce motion the line is back at once");
                verify(!tools.visible);
            } finally {
                probe.reset();
            }
        }

        function choices(view, row) {
            const flow = findChild(view, row);
            // A tick redraws the chips; they are placed at the next polish.
            waitForItemPolished(flow);
            const chips = [];
            for (let i = 0; i < flow.children.length; ++i)
                if (flow.children[i].objectName === "ask.choice") chips.push(flow.children[i]);
            return chips;
        }
        function choiceNamed(view, title) {
            return choices(view, "ask.groups").concat(choices(view, "ask.singles")).find(chip => chip.title === title);
        }
        function ticked(view) {
            return choices(view, "ask.groups").concat(choices(view, "ask.singles")).filter(chip => chip.on).map(chip => chip.title);
        }
        function askWhom() {
            probe.askWhom([{id: "project:Сорвел", title: "Команда Сорвел · 3", people: ["Иван", "Ольга", "Пётр"]},
                           {id: "person:nobody", title: "Никто", people: []},
                           {id: "person:ivan", title: "Иван", people: ["Иван"]},
                           {id: "series:plan", title: "Регулярная встреча: Иван, Ольга", people: ["Иван", "Ольга"]},
                           {id: "person:olga", title: "Ольга", people: ["Ольга"]}]);
        }

        function test_theAskCardTicksPeopleAcrossGroupAndSingleChoices() {
            askWhom();
            tryVerify(() => findChild(panel, "ask.confirm") !== null);
            verify(findChild(dialogue, "ask.confirm") !== null, "the dialogue draws it too");
            verify(findChild(panel, "card.close") === null, "not as an ordinary card");
            compare(findChild(panel, "ask.title").text, "С кем сейчас встреча?");
            compare(choices(panel, "ask.groups").map(chip => chip.title),
                    ["Команда Сорвел · 3", "Регулярная встреча: Иван, Ольга"]);
            compare(choices(panel, "ask.singles").map(chip => chip.title), ["Иван", "Ольга"], "nobody's choice is left out");
            verify(choices(panel, "ask.groups").every(chip => chip.accent));
            verify(choices(panel, "ask.singles").every(chip => !chip.accent));

            const confirm = findChild(panel, "ask.confirm");
            compare(confirm.title, "Готово");
            verify(!confirm.on);
            verify(!confirm.enabled);
            mouseClick(confirm);
            compare(AssistantViews.count, 1, "nobody ticked: the card stays");

            mouseClick(choiceNamed(panel, "Регулярная встреча: Иван, Ольга"));
            compare(ticked(panel), ["Регулярная встреча: Иван, Ольга", "Иван", "Ольга"]);
            compare(confirm.title, "Готово · 2");
            verify(confirm.on && confirm.enabled);
            mouseClick(choiceNamed(panel, "Иван"));
            compare(ticked(panel), ["Ольга"], "one member unticked: the group is no longer ticked");
            compare(confirm.title, "Готово · 1");
            mouseClick(choiceNamed(panel, "Команда Сорвел · 3"));
            compare(ticked(panel).length, 4);
            compare(confirm.title, "Готово · 3", "people are counted, not choices");
            compare(ticked(dialogue).length, 4, "both views read the same ticks");

            mouseClick(findChild(panel, "ask.later"));
            tryVerify(() => findChild(panel, "ask.confirm") === null);
            compare(probe.chosen(), 3, "putting it aside keeps the ticks");

            askWhom();
            tryVerify(() => findChild(panel, "ask.close") !== null);
            compare(probe.chosen(), 0, "a new question starts unticked");
            mouseClick(findChild(panel, "ask.close"));
            tryVerify(() => findChild(panel, "ask.confirm") === null);

            askWhom();
            tryVerify(() => findChild(panel, "ask.confirm") !== null);
            mouseClick(choiceNamed(panel, "Ольга"));
            mouseClick(findChild(panel, "ask.confirm"));
            tryVerify(() => findChild(panel, "ask.confirm") === null);
            compare(probe.chosen(), 0, "confirming clears the ticks");
        }

        function scopeOption(title) {
            const list = findChild(search, "widget.search.scopeOptions");
            // Shown rows are placed at the next polish of the options and of the page.
            waitForItemPolished(list);
            waitForItemPolished(search);
            for (let i = 0; i < list.children.length; ++i)
                if (list.children[i].objectName === "scope.option" && list.children[i].title === title) return list.children[i];
            return null;
        }
        function scopeTitles() {
            return AssistantViews.scopeRows.map(row => row.title);
        }

        function test_theScopePickerChoosesWhereTheAssistantLooks() {
            probe.reset();
            try {
                const picker = findChild(search, "widget.search.scope");
                compare(findChild(picker, "scope.title").text, "Все записи");
                compare(findChild(dialogue, "dialogue.status").text, "Все записи");
                compare(scopeTitles(), ["Все записи"]);
                verify(AssistantViews.scopeRows[0].selected, "no scope: all records are checked");

                const plan = probe.addRecord("Планёрка");
                probe.addRecord("Ретро");
                compare(scopeTitles(), ["Все записи", "Ретро", "Планёрка"], "the newest records first");
                probe.record(true);
                compare(scopeTitles(), ["Все записи", "Ретро", "Планёрка", "Текущая встреча"]);
                const current = AssistantViews.scopeRows[3];
                verify(current.disabled && !current.selected);
                probe.record(false);

                WidgetLayout.quickQuestion = "а";
                mouseClick(findChild(picker, "scope.picker"));
                verify(WidgetLayout.scopeOpen);
                verify(findChild(search, "widget.search.scopeOptions").visible);
                verify(!findChild(search, "widget.search.answerBlock").visible, "the options take the answer's place");
                mouseClick(scopeOption("Планёрка"));
                verify(!WidgetLayout.scopeOpen, "choosing closes the options");
                compare(WidgetLayout.quickQuestion, undefined, "and clears the question");
                compare(findChild(picker, "scope.title").text, "Планёрка");
                compare(findChild(dialogue, "dialogue.status").text, "Планёрка");
                compare(AssistantViews.scopeRows.filter(row => row.selected).map(row => row.title), ["Планёрка"]);

                // The saved record as the sixth: "Эта встреча", not the running recording.
                for (const title of ["Три", "Четыре", "Пять", "Шесть"])
                    probe.addRecord(title);
                probe.saved(5, "", plan);
                probe.record(true);
                compare(scopeTitles(), ["Все записи", "Шесть", "Пять", "Четыре", "Три", "Эта встреча"]);
                verify(AssistantViews.scopeRows[5].selected, "the same record scope, whatever its row's title");
                // The saved record as the newest: no "Эта встреча"; the running recording is offered.
                const newest = probe.addRecord("Семь");
                probe.saved(5, "", newest);
                compare(scopeTitles(), ["Все записи", "Семь", "Шесть", "Пять", "Четыре", "Текущая встреча"]);
                probe.record(false);

                // The panel's composer shows the same picker with its options under it.
                const panelPicker = findChild(panel, "panel.scope");
                compare(findChild(panelPicker, "scope.title").text, "Планёрка");
                mouseClick(findChild(panelPicker, "scope.picker"));
                verify(WidgetLayout.scopeOpen);
                tryVerify(() => findChild(panelPicker, "scope.option") !== null && findChild(panelPicker, "scope.option").visible);
                mouseClick(scopeOption("Все записи"));
                compare(findChild(picker, "scope.title").text, "Все записи");
            } finally {
                // The recording and the saved record are shared with the other cases.
                probe.reset();
                WidgetLayout.scopeOpen = false;
            }
        }

        function test_thePanelFollowsTheNewestCardUntilScrolledUpMoreThan36() {
            for (let i = 0; i < 12; ++i)
                probe.post("post", "Карточка " + i, ["строка"], "", []);
            const feed = findChild(panel, "panel.feed");
            tryVerify(() => feed.contentHeight > feed.height + 100);
            tryVerify(() => Math.abs(feed.contentY - (feed.contentHeight - feed.height)) < 1, 2000, "at the end");
            verify(panel.followsLatest);
            feed.contentY = feed.contentHeight - feed.height - 37;
            verify(!panel.followsLatest, "37 points up no longer follows");
            const held = feed.contentY;
            probe.post("post", "Ещё одна", ["строка"], "", []);
            wait(250);
            fuzzyCompare(feed.contentY, held, 1.5, "a new card does not move the list");
            feed.contentY = feed.contentHeight - feed.height - 30;
            verify(panel.followsLatest, "within 36 points it follows again");
        }

        function test_theSearchPageShowsTheAnswerToItsQuestionAndItsContextButton() {
            compare(findChild(search, "widget.search.context").title, "К диалогу");
            WidgetLayout.quickQuestion = "а";
            probe.post("question", "Вопрос", ["а"], "", []);
            probe.post("answer", "SORVEL", ["A1"], "", []);
            probe.post("question", "Вопрос", ["а"], "", []);
            verify(findChild(search, "widget.search.answerBlock").visible);
            verify(!findChild(search, "widget.search.continue").visible, "no answer yet under the newer question");
            probe.post("answer", "SORVEL", ["A2"], "", ["Открыть чат", "Повторить"]);
            compare(findChild(search, "widget.search.answer").text, "A2");
            compare(findChild(search, "widget.search.answer").textFormat, TextEdit.PlainText);
            compare(findChild(search, "widget.search.action").title, "Повторить");
            compare(findChild(search, "widget.search.context").title, "Новый вопрос");
            findChild(search, "widget.search.context").clicked();
            compare(WidgetLayout.quickQuestion, undefined);
            verify(!findChild(search, "widget.search.answerBlock").visible);
        }

        function test_theNotchsToggleOpensTheAssistantPanelWithTheFeed() {
            probe.post("brief", "Доброе утро", ["Сегодня: Планёрка"], "", []);
            const toggle = findChild(notch, "widget.compact.toggle");
            verify(toggle.visible, "the strip's panel toggle shows");
            const notchPanel = findChild(notch, "assistant.panel");
            verify(!notchPanel.visible);
            toggle.clicked();
            verify(WidgetLayout.mode !== "collapsed");
            tryVerify(() => notchPanel.visible);
            compare(notchPanel.visibleCards[0].title, "Доброе утро");
            compare(AssistantViews.count, 1);
            WidgetController.setModeName("collapsed");
        }

        function test_theDialogueShowsTheConversationAndFollowsItWithin28() {
            probe.post("brief", "Утро", ["строка"], "", []);
            probe.post("status", "Запись пошла", [], "", []);
            compare(dialogue.messages.length, 0, "briefs and status cards are not part of the dialogue");
            for (let i = 0; i < 8; ++i) {
                probe.post("question", "Ты", ["вопрос " + i], "", []);
                probe.post("answer", "SORVEL", ["ответ " + i + " ".repeat(3) + "и ещё строка ответа, длинная"], "", []);
            }
            compare(dialogue.messages.length, 16);
            const list = findChild(dialogue, "dialogue.list");
            WidgetLayout.followsLatest = true;
            dialogue.scrollToEnd();
            tryVerify(() => WidgetLayout.followsLatest && list.contentY > 100);
            tryVerify(() => Math.abs(list.contentY - (list.contentHeight - list.height)) < 1, 2000, "at the end");
            list.contentY -= 29;
            verify(!WidgetLayout.followsLatest, "29 points up no longer follows");
            verify(findChild(dialogue, "dialogue.latest").visible);
            const held = list.contentY;
            probe.post("answer", "SORVEL", ["новый ответ"], "", []);
            wait(250);
            fuzzyCompare(list.contentY, held, 1.5, "a new answer does not move the list");
            verify(!WidgetLayout.followsLatest);
            findChild(dialogue, "dialogue.latest").clicked();
            verify(WidgetLayout.followsLatest);
            tryVerify(() => Math.abs(list.contentY - (list.contentHeight - list.height)) < 1, 2000, "back at the end");
        }

        function test_theLiveAccessRowAsksIsAllowedAndIsWithdrawn() {
            const row = findChild(panel, "panel.live");
            const line = findChild(panel, "panel.live.text");
            verify(!row.visible, "no live session: no row");
            probe.live(true);
            verify(row.visible);
            compare(line.text, "AI не видит разговор");
            findChild(panel, "panel.live.ask").clicked();
            compare(line.text, "Подтверди доступ в карточке выше");
            verify(!findChild(panel, "panel.live.ask").visible);
            const consent = AssistantViews.panelCards.filter(c => c.title === "Разрешить AI текущий разговор?");
            compare(consent.length, 1, "the consent card is in the panel");
            compare(consent[0].actions[0].title, "Разрешить до остановки");
            AssistantViews.runAction(consent[0].id, consent[0].actions[0].id);
            compare(line.text, "AI видит текущий разговор");
            verify(findChild(panel, "panel.live.revoke").visible);
            findChild(panel, "panel.live.revoke").clicked();
            compare(line.text, "AI не видит разговор");
            probe.live(false);
            verify(!row.visible);
            WidgetController.setModeName("collapsed");
        }

        function test_theWidgetsFieldKeeps220CharactersAndReturnWithNothingSendsNothing() {
            const field = findChild(search, "widget.field");
            field.text = "я".repeat(300);
            compare(WidgetLayout.draft.length, 220);
            field.text = "   ";
            const send = findChild(search, "widget.send");
            verify(!send.enabled, "a blank draft cannot be sent");
            field.forceActiveFocus();
            keyClick(Qt.Key_Return);
            compare(WidgetLayout.draft, "   ", "nothing sent, no new line");
            compare(WidgetLayout.quickQuestion, undefined);
        }
    }
}

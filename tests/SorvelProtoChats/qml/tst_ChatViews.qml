import QtQuick
import QtTest
import Sorvel.Proto

// The chat's views over the real shared chat state, signed out and without demo data.
Item {
    id: root

    width: 900
    height: 700

    Component {
        id: composer
        Composer {
            width: 900
        }
    }
    Component {
        id: intro
        ChatIntro {
            width: 900
        }
    }
    Component {
        id: turn
        TurnBlock {
            width: 820
        }
    }
    Component {
        id: dot
        PulseDotSmall {}
    }

    TestCase {
        name: "ChatViews"
        when: windowShown

        function cleanup() {
            ChatState.draft = "";
        }

        function test_theComposerGrowsToFiveLinesAndTheSendButtonFollowsTheDraft() {
            const view = createTemporaryObject(composer, root);
            const field = findChild(view, "chat.composer.field");
            const send = findChild(view, "chat.composer.send");
            verify(!send.enabled, "empty draft");
            ChatState.draft = "   ";
            verify(send.enabled, "a draft of spaces is not empty");
            const scroll = findChild(view, "chat.composer.scroll");
            const one = scroll.height;
            verify(one > 0);
            ChatState.draft = "1\n2\n3";
            tryVerify(() => scroll.height > one);
            const three = scroll.height;
            ChatState.draft = "1\n2\n3\n4\n5";
            tryVerify(() => scroll.height > three);
            const five = scroll.height;
            ChatState.draft = "1\n2\n3\n4\n5\n6\n7\n8\n9";
            wait(50);
            compare(scroll.height, five, "clamped at five lines");
        }

        function test_anExampleFillsTheFieldWithoutSending() {
            const view = createTemporaryObject(intro, root);
            const example = findChild(view, "chat.example.2");
            mouseClick(example);
            compare(ChatState.draft, "Что обсуждали по проекту?");
            compare(ChatState.shownTurns.length, 0, "nothing sent");
            mouseClick(findChild(view, "chat.example.0"));
            compare(ChatState.draft, "Какие решения мы приняли?");
        }

        function test_aUsersTurnHasNoActionsAndAFailedOneItsRetry() {
            const mine = createTemporaryObject(turn, root, {
                objectName: "t",
                turn: {id: 1, mine: true, text: "<b>вопрос</b>", failed: true, rating: "",
                       sources: [{time: "", record: "Ретро", day: "20 авг", hint: ""}]}
            });
            const copy = findChild(mine, "t.copy");
            verify(!copy.parent.visible, "no actions row for the user");
            verify(findChild(mine, "t.retry").parent.visible);
            compare(findChild(mine, "t.text").textFormat, Text.PlainText);
            const answer = createTemporaryObject(turn, root, {
                objectName: "a",
                turn: {id: 2, mine: false, text: "ответ", failed: false, rating: "up", sources: []}
            });
            verify(findChild(answer, "a.copy").parent.visible);
            verify(findChild(answer, "a.up").active);
            verify(!findChild(answer, "a.down").active);
            verify(!findChild(answer, "a.retry").parent.visible);
        }

        function test_thePulseStaysBetweenFourTenthsAndOne() {
            const view = createTemporaryObject(dot, root);
            const face = findChild(view, "pulseDot");
            for (let i = 0; i < 20; ++i) {
                view.t = i * 0.37;
                verify(face.opacity >= 0.4 - 1e-9 && face.opacity <= 1 + 1e-9, face.opacity);
            }
        }
    }
}

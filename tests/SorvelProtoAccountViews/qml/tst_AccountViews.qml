import QtQuick
import QtTest
import Sorvel.Proto
import Sorvel.Proto.Journal

// The notices, usage views and support panel that other screens host, over the real shared state.
Item {
    id: root

    width: 900
    height: 700

    TestCase {
        id: test

        name: "AccountViews"
        when: windowShown
        Component {
            id: planBars
            PlanBars {
                width: 400
            }
        }
        Component {
            id: limitHint
            LimitHint {
                width: 400
            }
        }
        Component {
            id: limitFork
            LimitFork {
                width: 600
            }
        }
        Component {
            id: supportPanel
            SupportPanel {
            }
        }
        Component {
            id: needsAccount
            NeedsAccount {
                width: 700
                action: "спрашивать у своих записей"
                because: "Ответы собирает сервер: он ищет по расшифровкам и приводит место в записи, откуда взят ответ. ".repeat(6)
            }
        }
        Component {
            id: emptyLane
            EmptyLibraryLane {
                width: 320
                height: 500
            }
        }
        Component {
            id: offlineBadge
            OfflineBadge {
            }
        }

        function init() {
            AccountProbe.reset();
        }

        function make(component) {
            const view = createTemporaryObject(component, root);
            verify(view);
            return view;
        }

        function child(view, name) {
            const found = findChild(view, name);
            verify(found, name);
            return found;
        }

        function test_theBarsWaitForTheServerThenFollowTheWindows() {
            const view = make(planBars);
            verify(child(view, "planBars.waiting").visible);
            AccountProbe.windows(1, 0.5);
            verify(!child(view, "planBars.waiting").visible);
            compare(child(view, "planBars.session.status").text, "объём кончился");
            tryVerify(() => !child(view, "planBars.session.fill").visible, 2000, "no fill once the bar has run out");
            verify(child(view, "planBars.week.status").text.startsWith("вернётся в "));
            verify(!child(view, "planBars.estimate").visible, "not one summary fits");
            AccountProbe.windows(0.5, 0.5);
            // The window resets in an hour: after 23:00 that is tomorrow.
            const reset = new Date(Date.now() + 3600 * 1000);
            const day = reset.getDate() === new Date().getDate() ? "сегодня" : "завтра";
            compare(child(view, "planBars.session.status").text, "вернётся " + day + " в " + Qt.formatTime(reset, "HH:mm"));
            verify(child(view, "planBars.estimate").visible);
            AccountProbe.windows(-1, 0);
            verify(child(view, "planBars.waiting").visible, "signed out, the windows are unknown again");
        }

        function test_theHintShowsWhileTheVolumeIsLowAndAtLeastOneSummaryFits() {
            const view = make(limitHint);
            const cases = [[-1, 0, false], [0.5, 0, false], [0.85, 0, true], [0, 0.85, true], [0.95, 0, false], [1, 0, false]];
            for (const [session, week, visible] of cases) {
                AccountProbe.windows(session, week);
                compare(view.visible, visible, session + "/" + week);
                compare(view.implicitHeight > 0, visible);
            }
        }

        function test_theForkNamesTheExhaustedWindow() {
            const view = make(limitFork);
            AccountProbe.windows(1, 0.5);
            compare(child(view, "limitFork.title").text, "Объём на эту сессию кончился");
            AccountProbe.windows(0.5, 1);
            compare(child(view, "limitFork.title").text, "Недельный объём кончился");
            AccountProbe.windows(-1, 0);
            compare(child(view, "limitFork.title").text, "Недельный объём кончился");
        }

        function test_theProblemRowClosesThePanelClearsTheResultAndOpensTheCard() {
            const panel = make(supportPanel);
            const closes = createTemporaryObject(signalSpy, test, {
                    "target": panel,
                    "signalName": "close"
                });
            compare(child(panel, "supportPanel.session.status").text, "полный объём", "full before the server answers");
            ProblemReport.result = "Отчёт отправлен";
            ProblemReport.open = false;
            mouseClick(child(panel, "supportPanel.report"));
            compare(closes.count, 1);
            compare(ProblemReport.result, "");
            verify(ProblemReport.open);
            compare(AccountProbe.taps, ["timeline_day_open"]);
            ProblemReport.open = false;
        }

        function test_aContactOpensItsLinkAndABrokenOneStillCloses() {
            const panel = make(supportPanel);
            const closes = createTemporaryObject(signalSpy, test, {
                    "target": panel,
                    "signalName": "close"
                });
            mouseClick(child(panel, "supportPanel.contact.1"));
            mouseClick(child(panel, "supportPanel.contact.3"));
            compare(closes.count, 2);
            compare(AccountProbe.opened, ["mailto:support@sorvel.ru"]);
        }

        function test_needingAnAccountLeadsToSignIn() {
            AuthState.localOnly = true;
            const card = make(needsAccount);
            compare(child(card, "needsAccount.heading").text, "Чтобы спрашивать у своих записей, нужен вход");
            const because = child(card, "needsAccount.because");
            verify(because.lineCount > 1 && !because.truncated, "the reason wraps in full");
            verify(because.width <= 520);
            mouseClick(child(card, "needsAccount.signIn"));
            verify(!AuthState.localOnly);
            compare(AuthState.phaseCase, "signedOut");
        }

        function test_theEmptyLaneNamesItsButtonAlikeAndRecords() {
            const lane = make(emptyLane);
            const records = createTemporaryObject(signalSpy, test, {
                    "target": lane,
                    "signalName": "record"
                });
            compare(child(lane, "emptyLibraryLane.hint").text, "Нажми «Записать созвон» или брось файл в окно");
            compare(child(lane, "emptyLibraryLane.record").title, "ЗАПИСАТЬ СОЗВОН");
            mouseClick(child(lane, "emptyLibraryLane.record"));
            compare(records.count, 1);
        }

        function test_theBadgeTipShowsOnlyOnHover() {
            const badge = make(offlineBadge);
            compare(badge.tip.text, "Записи и расшифровки на месте, обмен возобновится сам");
            verify(!badge.tip.shown);
            mouseMove(badge, badge.width / 2, badge.height / 2);
            tryVerify(() => badge.tip.shown);
            mouseMove(root, root.width - 2, root.height - 2);
            tryVerify(() => !badge.tip.shown);
        }

        Component {
            id: signalSpy
            SignalSpy {
            }
        }
    }
}

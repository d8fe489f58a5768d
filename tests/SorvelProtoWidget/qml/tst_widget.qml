import QtQuick
import QtTest
import Sorvel.Proto

// The widget's views over the shared states: which items the compact strip holds in each state of
// the recording, and the record and saved pages' texts and disabled states.
Item {
    id: root
    width: 800
    height: 600

    Column {
        WidgetCompact {
            id: strip
            width: 404
            height: 44
        }
        WidgetRecordPage {
            id: recordPage
            width: 312
        }
        WidgetSavedPage {
            id: savedPage
            width: 312
        }
    }
    // Beside the window, so it takes none of the pages' clicks.
    FloatingWidget {
        id: floating
        x: root.width
    }

    TestCase {
        name: "WidgetViews"
        when: windowShown

        function shown(from, name) {
            const item = findChild(from, name);
            if (item === null)
                return false;
            for (let at = item; at !== null && at !== root; at = at.parent)
                if (!at.visible)
                    return false;
            return true;
        }
        function init() {
            probe.reset();
        }
        function cleanupTestCase() {
            probe.reset();
        }

        function test_anIdleStripShowsTheWordmarkTheFaintClockAndTheRecordButton() {
            verify(!findChild(strip, "widget.compact.dot").active);
            verify(shown(strip, "widget.compact.wordmark"));
            verify(shown(strip, "widget.compact.clock"));
            compare(findChild(strip, "widget.compact.clock").opacity, 0.42);
            verify(shown(strip, "widget.compact.record"));
            verify(!shown(strip, "widget.compact.wave"));
            verify(!shown(strip, "widget.compact.pause"));
            verify(!shown(strip, "widget.compact.stop"));
            verify(!shown(strip, "widget.compact.paused"));
            verify(!shown(strip, "widget.compact.peek"));
            verify(!shown(strip, "widget.compact.toggle"), "a strip that does not toggle has no toggle");
            verify(!shown(strip, "widget.progress.label"));
        }

        function test_aRecordingShowsItsClockWavePauseAndStopAndAPauseStillsIt() {
            probe.record(true);
            verify(findChild(strip, "widget.compact.dot").active);
            verify(!shown(strip, "widget.compact.wordmark"));
            verify(shown(strip, "widget.compact.clock"));
            compare(findChild(strip, "widget.compact.clock").opacity, 1);
            verify(shown(strip, "widget.compact.wave"));
            verify(shown(strip, "widget.compact.stop"));
            compare(findChild(strip, "widget.compact.pause").symbol, "pause.fill");
            verify(!shown(strip, "widget.compact.record"));

            probe.pause(true);
            verify(!findChild(strip, "widget.compact.dot").active);
            verify(shown(strip, "widget.compact.paused"));
            compare(findChild(strip, "widget.compact.pause").symbol, "play.fill");
            verify(!findChild(strip, "widget.compact.wave").animates, "a paused wave lies still");
        }

        function test_theRecordPageMarksAMomentAndNamesIt() {
            const mark = findChild(recordPage, "widget.record.mark");
            const feedback = findChild(recordPage, "widget.record.feedback");
            verify(!mark.enabled, "nothing to mark without a recording");
            probe.record(true);
            compare(findChild(recordPage, "widget.record.status").text, "Встреча записывается");
            verify(mark.enabled);
            compare(feedback.text, "Вернёшься к нему после встречи");
            verify(!shown(recordPage, "widget.record.sign"));
            verify(!shown(recordPage, "widget.record.undo"));

            probe.markAt(75);
            compare(feedback.text, "Момент отмечен · 01:15");
            compare(findChild(recordPage, "widget.record.sign").title, "Подписать");
            verify(shown(recordPage, "widget.record.undo"));

            probe.pause(true);
            compare(findChild(recordPage, "widget.record.status").text, "Запись на паузе");
            verify(!mark.enabled, "a paused recording takes no marks");
        }

        function test_theNoteKeepsItsFirstEightyCharactersAndRenamesTheButton() {
            probe.record(true);
            probe.markAt(12);
            wait(50);
            mouseClick(findChild(recordPage, "widget.record.sign"));
            const note = findChild(recordPage, "widget.record.note");
            verify(note !== null, "the editor opens");
            const longNote = "Вернуться к бюджету на следующий квартал и к срокам поставки оборудования по договору";
            verify(longNote.length > 80);
            note.text = longNote;
            note.textEdited();
            compare(note.text.length, 80);
            compare(findChild(recordPage, "widget.record.feedback").text, longNote.substring(0, 80) + " · 00:12");
            compare(findChild(recordPage, "widget.record.sign").title, "Изменить");

            mouseClick(findChild(recordPage, "widget.record.done"));
            verify(!WidgetLayout.editingMoment, "Готово closes the editor");
            tryVerify(() => !shown(recordPage, "widget.record.note"));
        }

        function test_undoTakesTheNewestMarkBackAndClosesTheEditor() {
            probe.record(true);
            probe.markAt(5);
            probe.markAt(75);
            wait(50);
            mouseClick(findChild(recordPage, "widget.record.sign"));
            verify(findChild(recordPage, "widget.record.note") !== null);
            mouseClick(findChild(recordPage, "widget.record.undo"));
            compare(findChild(recordPage, "widget.record.feedback").text, "Момент отмечен · 00:05");
            verify(!WidgetLayout.editingMoment);
            tryVerify(() => !shown(recordPage, "widget.record.note"));
        }

        function test_theFootersStartButtonWaitsWhileTheRecordIsSavedAndTheRecordingHasItsControls() {
            probe.open("compact");
            tryVerify(() => shown(floating, "widget.footer.start"), 2000, "the card fades in");
            const start = findChild(floating, "widget.footer.start");
            compare(findChild(floating, "widget.footer.startTitle").text, "НАЧАТЬ ЗАПИСЬ");
            verify(start.enabled);
            verify(!shown(floating, "widget.footer.search"), "on the search page already");

            WidgetLayout.page = "saved";
            verify(shown(floating, "widget.footer.search"), "off the search page the magnifier leads back");
            compare(findChild(floating, "widget.footer.startTitle").text, "СОХРАНЯЮ ЗАПИСЬ…");
            verify(!start.enabled);
            probe.saved(-1, "", 3);
            compare(findChild(floating, "widget.footer.startTitle").text, "НАЧАТЬ ЗАПИСЬ");
            verify(start.enabled);

            probe.record(true);
            verify(!shown(floating, "widget.footer.start"));
            verify(shown(floating, "widget.footer.stop"));
            verify(shown(floating, "widget.footer.page"));
            compare(findChild(floating, "widget.footer.page").symbol, "magnifyingglass");
            findChild(floating, "widget.footer.page").clicked();
            compare(WidgetLayout.page, "search");
            compare(findChild(floating, "widget.footer.page").symbol, "bookmark.fill");
            compare(findChild(floating, "widget.footer.pause").symbol, "pause.fill");
            probe.pause(true);
            compare(findChild(floating, "widget.footer.clock").text, "Пауза");
            verify(!findChild(floating, "widget.footer.shot").enabled, "no screenshots while paused");
            compare(findChild(floating, "widget.footer.pause").symbol, "play.fill");
        }

        function test_theSavedPageWaitsForTheRecordAndThenOffersTheWayBack() {
            probe.saved(75, "", -1);
            compare(findChild(savedPage, "widget.saved.title").text, "Сохраняю запись…");
            compare(findChild(savedPage, "widget.saved.hint").text, "Можно свернуть и продолжить работу");
            verify(!shown(savedPage, "widget.saved.return"));

            probe.saved(75, "", 7);
            compare(findChild(savedPage, "widget.saved.title").text, "Запись сохранена");
            compare(findChild(savedPage, "widget.saved.hint").text, "Можно продолжить с вопроса по записям");
            verify(shown(savedPage, "widget.saved.return"));
            compare(findChild(savedPage, "widget.saved.return").Accessible.name, "Вернуться к отметке · 01:15");
            probe.saved(75, "Бюджет", 7);
            compare(findChild(savedPage, "widget.saved.return").Accessible.name, "Бюджет");

            probe.saved(-1, "", 7);
            verify(!shown(savedPage, "widget.saved.return"), "a recording without marks has no way back");
        }
    }
}

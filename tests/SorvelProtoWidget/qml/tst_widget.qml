import QtQuick
import QtTest
import Sorvel.Proto

// The widget's views over the shared states: which items the compact strip holds in each state of
// the recording and the processing, and the record and saved pages' texts and disabled states.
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

    TestCase {
        name: "WidgetViews"
        when: windowShown

        function shown(from, name) {
            const item = findChild(from, name);
            verify(item !== null, name);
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

        function test_whileProcessingTheProgressStandsBeforeTheRecordButton() {
            probe.process(true, 1, -1);
            verify(!shown(strip, "widget.compact.wordmark"));
            verify(shown(strip, "widget.progress.label"));
            compare(findChild(strip, "widget.progress.label").text, "РАСШИФРОВЫВАЮ");
            compare(findChild(strip, "widget.progress.percent").text, "", "a negative progress has no figure");
            probe.process(true, 2, 37);
            compare(findChild(strip, "widget.progress.label").text, "РАЗДЕЛЯЮ ГОЛОСА");
            compare(findChild(strip, "widget.progress.percent").text, "37%");
            verify(shown(strip, "widget.compact.record"));
        }

        function test_aRecordingShowsItsClockWavePauseAndStopAndAPauseStillsIt() {
            probe.record(true);
            verify(findChild(strip, "widget.compact.dot").active);
            verify(!shown(strip, "widget.compact.wordmark"));
            verify(shown(strip, "widget.compact.clock"));
            compare(findChild(strip, "widget.compact.clock").opacity, 1);
            verify(shown(strip, "widget.compact.wave"));
            verify(shown(strip, "widget.compact.stop"));
            compare(findChild(strip, "widget.compact.pause").icon, "pause.fill");
            verify(!shown(strip, "widget.compact.record"));

            probe.pause(true);
            verify(!findChild(strip, "widget.compact.dot").active);
            verify(shown(strip, "widget.compact.paused"));
            compare(findChild(strip, "widget.compact.pause").icon, "play.fill");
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
            mouseClick(findChild(recordPage, "widget.record.sign"));
            const note = findChild(recordPage, "widget.record.note");
            verify(note !== null, "the editor opens");
            const long = "Вернуться к бюджету на следующий квартал и к срокам поставки оборудования по договору";
            verify(long.length > 80);
            note.text = long;
            note.textEdited();
            compare(note.text.length, 80);
            compare(findChild(recordPage, "widget.record.feedback").text, long.substring(0, 80) + " · 00:12");
            compare(findChild(recordPage, "widget.record.sign").title, "Изменить");

            mouseClick(findChild(recordPage, "widget.record.done"));
            verify(findChild(recordPage, "widget.record.note") === null, "Готово closes the editor");
        }

        function test_undoTakesTheNewestMarkBackAndClosesTheEditor() {
            probe.record(true);
            probe.markAt(5);
            probe.markAt(75);
            mouseClick(findChild(recordPage, "widget.record.sign"));
            mouseClick(findChild(recordPage, "widget.record.undo"));
            compare(findChild(recordPage, "widget.record.feedback").text, "Момент отмечен · 00:05");
            verify(findChild(recordPage, "widget.record.note") === null);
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

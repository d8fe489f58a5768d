import QtQuick
import QtTest
import Sorvel.Proto

// The processing screen over a scripted state: the status line, the steps' phases, the progress
// and time left, the notes, the third action and the stop confirmation.
Item {
    id: root
    width: 1224
    height: 900

    property int opens: 0

    QtObject {
        id: model
        property int step: 1
        property int progress: 42
        property var secondsLeft: 125
        property string title: "Планёрка · 5 марта"
        property bool hasFailure: false
        property string failure: ""
        property bool hasVoicesNote: false
        property string voicesNote: ""
        property int inventedCount: 0
        property int noTextCount: 0
        property int cancels: 0
        property bool retries: false
        function cancel() {
            cancels++;
        }
        function retryFailed() {
            return retries;
        }
    }

    ProcessingScreen {
        id: screen
        anchors.fill: parent
        state: model
        onOpen: root.opens++
    }

    TestCase {
        name: "ProcessingScreen"
        when: windowShown

        function child(name) {
            return findChild(screen, name);
        }
        function shown(name) {
            const item = child(name);
            return item !== null && item.visible;
        }
        function init() {
            model.step = 1;
            model.progress = 42;
            model.secondsLeft = 125;
            model.hasFailure = false;
            model.failure = "";
            model.hasVoicesNote = false;
            model.inventedCount = 0;
            model.noTextCount = 0;
            model.cancels = 0;
            model.retries = false;
            opens = 0;
            screen.asking = false;
            // The row of actions lays out on the next frame: a click before it would land on the
            // place a button held while another was hidden.
            verify(waitForItemPolished(child("processingScreen.open").parent));
        }

        function test_theCurrentStepShowsItsPercentAndSecondsLeftUnconverted() {
            compare(child("processingScreen.status").text, "РАСШИФРОВЫВАЮ НА ЭТОМ КОМПЬЮТЕРЕ");
            compare(child("processingScreen.title").text, "Планёрка · 5 марта");
            compare(child("processingScreen.step.0").phase, "passed");
            compare(child("processingScreen.step.1").phase, "current");
            compare(child("processingScreen.step.3").phase, "pending");
            const current = child("processingScreen.step.1");
            compare(findChild(current, "processingScreen.percent").text, "42%");
            compare(findChild(current, "processingScreen.left").text, "ещё 125 с");
            verify(findChild(current, "processingScreen.filled").visible);
            verify(!findChild(current, "processingScreen.creeping").visible);
            verify(!findChild(child("processingScreen.step.2"), "processingScreen.track").visible,
                   "only the current row has a track");

            model.progress = -1;
            model.secondsLeft = undefined;
            compare(findChild(current, "processingScreen.percent").text, "идёт");
            verify(findChild(current, "processingScreen.creeping").visible);
            verify(!findChild(current, "processingScreen.left").visible);
            model.progress = 0;
            compare(findChild(current, "processingScreen.percent").text, "0%");
            compare(findChild(current, "processingScreen.filled").width, 0);
        }

        function test_doneFailureAndNotesDecideTheStatusAndTheThirdAction() {
            model.inventedCount = 1;
            model.noTextCount = 2;
            verify(shown("processingScreen.invented"));
            verify(shown("processingScreen.noText"));
            verify(shown("processingScreen.cancel"));

            model.step = 3;
            compare(child("processingScreen.status").text, "РАСШИФРОВКА ГОТОВА");
            for (let i = 0; i < 4; ++i)
                compare(child("processingScreen.step." + i).phase, "passed");
            verify(!shown("processingScreen.cancel"));
            verify(!shown("processingScreen.retry"));
            verify(!shown("processingScreen.hint"), "a finished run has nothing left to continue");

            model.hasFailure = true;
            model.failure = "Модель не загрузилась";
            compare(child("processingScreen.status").text, "РАСШИФРОВКА НЕ УДАЛАСЬ");
            verify(!shown("processingScreen.invented"), "a failure hides the filter's notes");
            verify(!shown("processingScreen.noText"));
            verify(shown("processingScreen.failure"));
            verify(shown("processingScreen.retry"));
            mouseClick(child("processingScreen.retry"));
            compare(opens, 0, "a retry that did not start opens nothing");
            model.retries = true;
            mouseClick(child("processingScreen.retry"));
            compare(opens, 1);
        }

        function test_aFailedRunShowsNoSignOfWorkAnyMore() {
            verify(shown("processingScreen.hint"), "the hint stands while the work goes on");
            model.progress = 0;
            model.hasFailure = true;
            model.failure = "Модель встреч не подготовилась";
            const stopped = child("processingScreen.step.1");
            compare(stopped.phase, "stopped");
            verify(!findChild(stopped, "processingScreen.percent").visible, "no percentage of a stopped step");
            verify(!findChild(stopped, "processingScreen.track").visible, "no progress track of a stopped step");
            for (let i = 0; i < 4; ++i)
                verify(child("processingScreen.step." + i).phase !== "current");
            verify(!shown("processingScreen.hint"), "nothing is left to continue");
            verify(!shown("processingScreen.cancel"));
        }

        function test_stoppingAsksFirstAndContinuingChangesNothing() {
            mouseClick(child("processingScreen.cancel"));
            verify(screen.asking);
            mouseClick(child("processingScreen.confirmContinue"));
            verify(!screen.asking);
            compare(model.cancels, 0);
            mouseClick(child("processingScreen.cancel"));
            mouseClick(child("processingScreen.confirmStop"));
            compare(model.cancels, 1);
            mouseClick(child("processingScreen.open"));
            compare(opens, 1);
        }
    }
}

import QtQuick
import QtTest
import Sorvel.Meetings.Views

// The meetings window with both stores: the new-recording button past the recording's source
// gate, the detail's record button, the record mode against an open meeting, and the list loaded
// again as a recording reaches the server or fails.
Item {
    id: root
    width: 1200
    height: 900

    Component {
        id: shellComponent
        MeetingsShellView {
            width: root.width
            height: root.height
        }
    }

MeetingsTestCase {
    id: testCase
    name: "MeetingsShellRecording"
    when: windowShown

    function makeShell(properties) {
        world.restart();
        const view = createTemporaryObject(shellComponent, root, Object.assign({
            "listStore": world.listStore,
            "recordingStore": world.recordingStore,
            "hasRecordRegion": true
        }, properties || {}));
        verify(view);
        tryVerify(() => view.shell.rows.ids().length === 4, 10000);
        return view;
    }

    function count(predicate) {
        return world.requests().filter(predicate).length;
    }
    function listLoads() {
        return count(r => r === "GET /v4/api/meetings");
    }
    function graphLoads() {
        return count(r => r.startsWith("GET ") && r.indexOf("graphs") >= 0);
    }

    function test_aRecordingIsOfferedOnlyWhereTheRecordRegionIs() {
        const view = makeShell({"hasRecordRegion": false});
        compare(child(view, "newRecording").visible, false);
        press(child(child(view, "row-m2"), "rowOpen"));
        tryCompare(view.shell, "detailLowerArea", "content", 10000);
        compare(child(view, "detailRecord").visible, false);
    }

    function test_anOpenGateResetsTheSetUpAndOpensTheRecordMode() {
        const view = makeShell();
        world.setRecordingTitle("Прошлая запись");
        press(child(view, "newRecording"));
        compare(view.shell.mode, "record");
        compare(view.shell.region, "record");
        compare(view.shell.regionWidth, 720);
        compare(world.recordingTitle(), "");
        compare(world.recordingNotice(), "");
        // The set-up asks for the graphs once, and the record mode for the speech model.
        tryVerify(() => graphLoads() === 1, 10000);
        tryVerify(() => world.readinessLoads() === 1, 10000);
        verify(child(view, "recordRegion").item);
    }

    function test_aClosedGateOnlyPutsItsNoticeUp_data() {
        return [{"tag": "blocked"}, {"tag": "loading"}, {"tag": "unavailable"}];
    }
    function test_aClosedGateOnlyPutsItsNoticeUp(data) {
        const view = makeShell();
        world.setRecordingGate(data.tag);
        world.setRecordingTitle("Прошлая запись");
        press(child(view, "newRecording"));
        verify(world.recordingNotice() !== "");
        compare(view.shell.mode, "list");
        compare(view.shell.region, "list");
        compare(world.recordingTitle(), "Прошлая запись");
        wait(100);
        compare(graphLoads(), 0);
        compare(world.readinessLoads(), 0);
    }

    function test_withoutARecordingStoreTheButtonOpensTheRecordModeAtOnce() {
        const view = makeShell({"recordingStore": null});
        press(child(view, "newRecording"));
        compare(view.shell.region, "record");
        compare(view.shell.recordingStatus, "idle");
    }

    function test_theDetailsRecordButtonLeavesTheMeetingForTheRecordMode() {
        const view = makeShell();
        press(child(child(view, "row-m2"), "rowOpen"));
        tryCompare(view.shell, "detailLowerArea", "content", 10000);
        compare(view.shell.regionWidth, 1080);
        press(child(view, "detailRecord"));
        compare(view.shell.region, "record");
        compare(view.shell.mode, "record");
        compare(view.shell.regionWidth, 720);
        tryVerify(() => world.readinessLoads() === 1, 10000);
    }

    function test_anOpenMeetingWinsOverTheRecordModeUntilItCloses() {
        const view = makeShell();
        press(child(view, "newRecording"));
        compare(view.shell.region, "record");
        // A meeting opened from elsewhere, as a notification would.
        world.listStore.meetingTapped("m2");
        compare(view.shell.region, "detail");
        compare(view.shell.regionWidth, 1080);
        compare(view.shell.mode, "record");
        view.shell.backToList();
        compare(view.shell.region, "record");
        compare(view.shell.regionWidth, 720);
    }

    function test_theListReloadsWhenTheRecordingTranscribesAndWhenItFails() {
        const view = makeShell();
        compare(listLoads(), 1);
        world.startRecording();
        tryCompare(view.shell, "recordingStatus", "recording", 10000);
        // The processing meeting is ready on the server: the reload shows it.
        world.setMeetingStatus("m3", "needs_review");
        world.holdTranscription(true);
        world.stopRecording();
        tryCompare(view.shell, "recordingStatus", "transcribing", 10000);
        compare(count(r => r.startsWith("POST ") && r.indexOf("draft") >= 0), 1);
        tryVerify(() => listLoads() === 2, 10000);
        tryCompare(world.listStore, "isLoading", false, 10000);
        const row = child(view, "row-m3");
        tryCompare(findChild(row, "rowStatus"), "title", "ждет вашей проверки");
        compare(findChild(row, "rowOpen").enabled, true);
        world.holdTranscription(false);
        tryCompare(view.shell, "recordingStatus", "failed", 10000);
        tryVerify(() => listLoads() === 3, 10000);
    }
}
}

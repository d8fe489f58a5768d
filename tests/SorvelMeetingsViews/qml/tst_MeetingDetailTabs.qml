import QtQuick
import QtTest
import Sorvel.Meetings.Views

// An open meeting's tabs over the real list store and the meetings double: the tab row, the
// turns and people of the saved transcript, playback of a known recording on a private sound
// server, renames through the people editor, summary and tasks.
Item {
    id: root
    width: 1200
    height: 1400

    Component {
        id: shellComponent
        MeetingsShellView {
            width: root.width
            height: root.height
        }
    }

MeetingsTestCase {
    id: testCase
    name: "MeetingDetailTabs"
    when: windowShown

    // Opens a meeting of a fresh world; with an import id, its recording is known to the player.
    function openMeeting(id, recordedImport) {
        world.restart();
        if (recordedImport)
            world.giveRecording(recordedImport);
        const view = createTemporaryObject(shellComponent, root, {"listStore": world.listStore});
        verify(view);
        tryVerify(() => view.shell.rows.ids().length === 4, 10000);
        press(child(child(view, "row-" + id), "rowOpen"));
        tryCompare(view.shell, "detailLowerArea", "content", 10000);
        return view;
    }

    function patches(id) {
        return world.requests().filter(r => r === "PATCH /v4/api/meetings/" + id).length;
    }

    function speakerNames(view) {
        return child(view, "detailTabContent").tabs.speakers.map(s => s.name);
    }

    // Opens a speaker's name field, pastes a name over the one it holds and presses Return.
    function typeName(view, speakerID, name) {
        const row = child(view, "speaker-" + speakerID);
        press(child(row, "nameButton"));
        const field = child(row, "nameField");
        tryCompare(field, "visible", true);
        compare(field.text, speakerID);
        field.forceActiveFocus();
        field.selectAll();
        world.setClipboardText(name);
        keySequence(StandardKey.Paste);
        compare(field.text, name);
        keyClick(Qt.Key_Return);
        compare(child(view, "peopleEditor").editingID, "");
    }

    function test_theTranscriptTabShowsTurnsAndPeopleWithoutAPlayableRecording() {
        const view = openMeeting("m1");
        const content = child(view, "detailTabContent");
        compare(content.tabs.detailTab, "transcript");
        compare(child(view, "transcriptTab").visible, true);
        compare(content.tabs.turns.map(t => t.speaker + " " + t.startText + " " + t.text),
                ["Speaker 1 0:05 Привет всем", "Speaker 2 0:12 Начнём с отчёта"]);
        compare(speakerNames(view), ["Speaker 1", "Speaker 2"]);
        // No recording of this meeting is known here: no player bar, no clicks on turns, and the
        // voice buttons show the initial, disabled.
        compare(child(view, "playerBar").visible, false);
        compare(child(view, "turnList").tappable, false);
        const voice = child(child(view, "speaker-Speaker 1"), "voiceButton");
        compare(voice.enabled, false);
        compare(child(voice, "initial").text, "S");
        compare(child(view, "noSpeakersPanel").visible, false);
    }

    function test_aKnownRecordingPlaysFromATurnAndTheHighlightFollowsIt() {
        const view = openMeeting("m1", "imp-1");
        const tabs = child(view, "detailTabContent").tabs;
        tryCompare(tabs, "canPlay", true, 15000);
        compare(child(view, "playerBar").visible, true);
        compare(child(view, "turnList").tappable, true);
        compare(child(child(view, "speaker-Speaker 1"), "voiceButton").enabled, true);
        compare(tabs.timesText, "0:00 / 0:40");

        const first = tabs.turns[0].id;
        const second = tabs.turns[1].id;
        press(child(view, "turn-" + first));
        tryCompare(tabs, "isPlaying", true, 10000);
        tryCompare(tabs, "activeTurnID", first, 10000);
        // Playback on the sound server's sink moves the highlight on to the next turn (0:12).
        tryCompare(tabs, "activeTurnID", second, 20000);
        compare(child(view, "turn-" + second).isActive, true);
        compare(child(view, "turn-" + first).isActive, false);

        press(child(view, "playToggle"));
        tryCompare(tabs, "isPlaying", false, 10000);
        const slider = child(view, "position");
        slider.value = 2;
        slider.moved();
        tryVerify(() => tabs.currentTime < 3, 10000);
        tryCompare(tabs, "activeTurnID", "", 10000);
        compare(tabs.timesText, "0:02 / 0:40");
        compare(tabs.isPlaying, false);
    }

    function test_theSummaryAndTaskTabsFollowTheStore() {
        const view = openMeeting("m1");
        press(child(view, "tab-summary"));
        tryCompare(child(view, "summaryPanel"), "visible", true);
        compare(child(child(view, "summaryPanel"), "savedText").text, "Итоги планёрки");
        compare(child(view, "transcriptTab").visible, false);

        press(child(view, "tab-tasks"));
        tryCompare(child(view, "tasksTab"), "visible", true);
        const noTasks = child(view, "noTasksPanel");
        compare(noTasks.visible, true);
        compare(child(noTasks, "savedText").text, "В этой встрече задач не найдено.");

        // Back in the list and in again, the meeting opens on its transcript.
        press(child(view, "backToList"));
        tryCompare(view.shell, "region", "list");
        press(child(child(view, "row-m1"), "rowOpen"));
        tryCompare(view.shell, "detailLowerArea", "content", 10000);
        tryCompare(child(view, "transcriptTab"), "visible", true);
    }

    function test_aRenameShowsAtOnceReachesTheServerAndIsOfferedInTheNextMeeting() {
        const view = openMeeting("m1");
        typeName(view, "Speaker 1", "Анна");
        compare(speakerNames(view), ["Анна", "Speaker 2"]);
        compare(child(view, "detailTabContent").tabs.turns[0].speaker, "Анна");
        tryVerify(() => patches("m1") === 1, 10000);
        tryVerify(() => !child(view, "detailTabContent").tabs.speakers[0].isSaving, 10000);
        compare(speakerNames(view), ["Анна", "Speaker 2"]);

        press(child(view, "backToList"));
        tryCompare(view.shell, "region", "list");
        press(child(child(view, "row-m2"), "rowOpen"));
        tryCompare(view.shell, "detailLowerArea", "content", 10000);
        // The newest remembered name comes first (others may stand behind it from earlier cases).
        tryVerify(() => child(view, "detailTabContent").tabs.knownNames[0] === "Анна");
        const row = child(view, "speaker-Speaker 1");
        const pick = child(row, "pickButton");
        compare(pick.visible, true);
        press(pick);
        const menu = child(pick, "pickMenu");
        tryCompare(menu, "opened", true);
        press(child(menu.contentItem, "known-Анна"));
        tryCompare(child(view, "detailTabContent").tabs.speakers[0], "name", "Анна");
        tryVerify(() => patches("m2") === 1, 10000);
    }

    function test_aRefusedRenamePutsTheOldNameBackWithTheError() {
        const view = openMeeting("m1");
        world.failPatches(500);
        typeName(view, "Speaker 2", "Борис");
        compare(speakerNames(view), ["Speaker 1", "Борис"]);
        tryVerify(() => speakerNames(view)[1] === "Speaker 2", 10000);
        const error = child(view, "renameError");
        tryCompare(error, "visible", true);
        verify(error.text.length > 0);
        compare(child(child(view, "speaker-Speaker 2"), "nameButton").enabled, true);
    }
}
}

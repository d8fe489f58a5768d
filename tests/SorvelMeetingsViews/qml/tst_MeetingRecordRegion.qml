import QtQuick
import QtTest
import Sorvel.Meetings.Views

// The record region over a recording store with the real recorder on the private PulseAudio
// daemon: the sound server's clients in the picker with their icons, the choice of source, the
// microphone guard, the recording card through a real run, and the model card while the model is
// prepared.
Item {
    id: root
    width: 900
    height: 1200

    Component {
        id: regionComponent
        MeetingRecordRegion {
            width: 720
        }
    }

MeetingsTestCase {
    id: testCase
    name: "MeetingRecordRegion"
    when: windowShown

    function region(withStore, modelReady) {
        if (withStore)
            recordWorld.restart(modelReady !== false);
        return createTemporaryObject(regionComponent, root,
                                     withStore ? {"recordingStore": recordWorld.store, "listStore": world.listStore} : {});
    }

    function picker(view) {
        const popover = child(view, "audioSourcePopover");
        tryCompare(popover, "opened", true);
        return popover.contentItem;
    }

    function cleanup() {
        recordWorld.stopHelper();
    }

    function test_withoutAStoreTheRegionShowsItsNeutralLookAndOffersNothing() {
        const view = region(false);
        compare(child(view, "recordingTitle").text, "Начать запись");
        compare(child(view, "recordingMessage").text,
                "Перед стартом нужна готовая локальная модель и разрешения системы на микрофон и системный звук.");
        compare(child(view, "recordingButton").enabled, false);
        compare(child(view, "recordingButton").opacity, 0.62);
        compare(child(view, "runtimeTitle").text, "Локальная модель не проверена");
        compare(child(view, "prepareRuntime").visible, false);
        compare(child(view, "runtimeProgress").visible, false);
        compare(child(view, "audioSourceRow").enabled, false);
        compare(child(view, "microphoneSwitch").enabled, false);
        compare(child(view, "selectedSourceTitle").text, "Весь звук компьютера");
        compare(child(view, "audioSourceHint").text, "Пишем твой микрофон и весь звук, который играет на компьютере.");
        compare(child(view, "recordingError").visible, false);
        compare(child(view, "refreshApplications").visible, false);
    }

    function test_thePickerListsThePlayingHelperWithItsIconAndChoosingItSendsItsScope() {
        recordWorld.restart(true);
        recordWorld.playHelper();
        const view = region(false);
        view.recordingStore = recordWorld.store;
        // An empty list is asked for once the row is pressed; the popover opens at once.
        press(child(view, "audioSourceRow"));
        let content = picker(view);
        compare(child(content, "tile:Весь звук").isSelected, true);
        tryVerify(() => findChild(content, "tile:Тестовый тон") !== null, 10000);
        compare(view.regionModel.applicationsWithAudio.map(a => a.title).includes("Тестовый тон"), true);
        const tile = child(content, "tile:Тестовый тон");
        const icon = child(tile, "applicationIcon");
        compare(icon.visible, true, "the desktop entry's icon is found");
        tryCompare(icon, "status", Image.Ready);
        compare(child(tile, "applicationFallback").visible, false);
        // No screen-capture callout on this system, whatever the list holds.
        compare(view.regionModel.showsPickerCallout, false);

        press(tile);
        const sources = recordWorld.audioSources();
        compare(sources.systemAudio, "application");
        compare(sources.bundleIdentifier, "org.sorvel.TestTone");
        compare(sources.includesMicrophone, true);
        tryCompare(child(view, "audioSourcePopover"), "visible", false);
        compare(view.audioSourceAppPickerOpen, false);
        compare(child(view, "selectedSourceTitle").text, "Тестовый тон");
        compare(child(child(view, "selectedSourceIcon"), "applicationIcon").visible, true);
        compare(child(view, "audioSourceHint").text,
                "Пишем звук Тестовый тон и твой микрофон. В наушниках голоса разделяются точнее.");

        // With a list at hand the row opens the picker without asking again.
        press(child(view, "audioSourceRow"));
        content = picker(view);
        compare(child(content, "tile:Тестовый тон").isSelected, true);
        compare(child(content, "tile:Весь звук").isSelected, false);
        press(child(content, "tile:Без звука"));
        compare(recordWorld.audioSources().systemAudio, "none");
        compare(child(view, "selectedSourceTitle").text, "Без звука компьютера");
    }

    function test_theApplicationsThatPlayNothingAreFoldedUntilAskedFor() {
        recordWorld.restart(true);
        recordWorld.playHelper();
        recordWorld.connectIdleClient();
        const view = region(false);
        view.recordingStore = recordWorld.store;
        press(child(view, "audioSourceRow"));
        let content = picker(view);
        tryVerify(() => view.regionModel.applicationsWithoutAudio.length > 0, 10000);
        compare(view.regionModel.applicationsWithAudio.map(a => a.title), ["Тестовый тон"]);
        const count = view.regionModel.applicationsWithoutAudio.length;
        const button = child(content, "showAllApplications");
        compare(button.visible, true);
        compare(button.text, "Показать остальные (" + count + ")");
        compare(child(content, "withoutAudioTiles").visible, false);

        press(button);
        compare(button.visible, false);
        compare(child(content, "withoutAudioTiles").visible, true);
        compare(child(view, "audioSourcePopover").opened, true, "unfolding is no choice");
        // The idle client has no icon of its own: the page glyph stands in.
        const idle = child(content, "tile:pactl");
        compare(child(idle, "applicationFallback").visible, true);

        // Closed and opened again, the other applications stay unfolded.
        keyClick(Qt.Key_Escape);
        tryCompare(child(view, "audioSourcePopover"), "visible", false);
        compare(view.audioSourceAppPickerOpen, false);
        press(child(view, "audioSourceRow"));
        content = picker(view);
        compare(child(content, "showAllApplications").visible, false);
        compare(child(content, "withoutAudioTiles").visible, true);
    }

    function test_theMicrophoneCanBeTurnedOffOnlyWhileTheComputerIsHeard() {
        const view = region(true);
        const toggle = child(view, "microphoneSwitch");
        compare(toggle.enabled, true);
        press(toggle);
        compare(recordWorld.audioSources().includesMicrophone, false);
        compare(child(view, "microphoneState").text, "Твой голос писаться не будет");
        compare(child(view, "audioSourceHint").text, "Пишем весь звук компьютера, без твоего голоса.");
        press(toggle);
        compare(recordWorld.audioSources().includesMicrophone, true);

        press(child(view, "audioSourceRow"));
        press(child(picker(view), "tile:Без звука"));
        compare(recordWorld.audioSources().systemAudio, "none");
        compare(toggle.enabled, false);
        compare(toggle.opacity, 0.5);
        // Even a forced write leaves the microphone on: there would be nothing to record.
        view.regionModel.setMicrophone(false);
        compare(recordWorld.audioSources().includesMicrophone, true);
        compare(toggle.checked, true);
    }

    function test_theRecordingCardWalksARealRunToItsFailureAtTheDraft() {
        const view = region(true);
        const button = child(view, "recordingButton");
        const title = child(view, "recordingTitle");
        tryCompare(button, "enabled", true);
        compare(title.text, "Начать запись");
        compare(child(view, "runtimeTitle").text, "Локальная модель готова");

        press(button);
        tryCompare(title, "text", "Идёт запись", 15000);
        compare(child(view, "recordingButtonIcon").name, "x");
        compare(child(view, "recordingMessage").text,
                "Захватываю микрофон и системный звук. Нажми кнопку ещё раз, чтобы остановить запись.");
        compare(child(view, "audioSourceRow").enabled, false);
        compare(child(view, "microphoneSwitch").enabled, false);

        recordWorld.pause();
        tryCompare(title, "text", "Запись на паузе", 15000);
        compare(button.enabled, true);

        // A press while paused stops the recording.
        press(button);
        tryCompare(title, "text", "Процесс остановлен", 20000);
        compare(recordWorld.status(), "failed");
        const banner = child(view, "recordingError");
        compare(banner.visible, true);
        compare(child(banner, "recordingErrorText").text, "Недоступно в предпросмотре.");
        compare(findChild(banner, "permission:microphone"), null);
        compare(child(view, "retryTranscription").visible, false, "the draft failed, not the transcription");
        compare(button.enabled, true, "a new run may start");
        compare(child(view, "audioSourceRow").enabled, true);
    }

    function test_theModelCardFollowsThePreparationToReady() {
        const view = region(true, false);
        const title = child(view, "runtimeTitle");
        const prepare = child(view, "prepareRuntime");
        tryCompare(title, "text", "Локальная модель недоступна");
        compare(child(view, "runtimeMessage").text, "Локальная модель не найдена: /models/large");
        compare(prepare.visible, true);
        compare(prepare.enabled, true);
        compare(prepare.text, "Подготовить");
        compare(child(view, "recordingButton").enabled, false);

        press(prepare);
        tryCompare(title, "text", "Готовлю локальную модель");
        compare(prepare.text, "Готовлю");
        compare(prepare.enabled, false);

        recordWorld.preparation("downloading", 0.375);
        tryCompare(child(view, "runtimePercent"), "text", "38%");
        compare(child(view, "runtimeMessage").text,
                "Локальная модель скачивается: 38%. Старт записи заблокирован до готовности.");
        compare(child(view, "runtimeProgressBar").value, 0.375);
        compare(child(view, "runtimeProgressBar").indeterminate, false);

        recordWorld.preparation("loading");
        tryCompare(child(view, "runtimeProgressBar"), "indeterminate", true);
        compare(child(view, "runtimePercent").visible, false);

        recordWorld.preparation("ready");
        tryCompare(title, "text", "Локальная модель готова");
        compare(child(view, "runtimeIcon").name, "check");
        compare(prepare.visible, false);
        compare(child(view, "runtimeProgress").visible, false);
        compare(child(view, "recordingButton").enabled, true);
    }

    function test_theBackLinkAsksTheShellForTheList() {
        const view = region(true);
        const spy = createTemporaryObject(spyComponent, testCase, {"target": view, "signalName": "backRequested"});
        press(child(view, "backToMeetings"));
        compare(spy.count, 1);
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }
}
}

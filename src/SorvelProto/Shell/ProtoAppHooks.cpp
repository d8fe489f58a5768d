// The root's wiring: the hooks by which each part reaches the parts above it and beside it, filled
// before the root state and the window exist.
#include "ProtoApp.h"

#include "Account/AccountServices.h"
#include "Admin/AdminState.h"
#include "Memory/MemoryBank.h"
#include "Memory/MemoryList.h"
#include "Chats/ChatState.h"
#include "Agent/Agent.h"
#include "Connections/Connections.h"
#include "Services/AgentLiveConsent.h"
#include "Calls/AudioProcesses.h"
#include "Services/CallApps.h"
#include "Calls/CallAutoRecord.h"
#include "Calls/CallRecording.h"
#include "Calls/CallSpeakers.h"
#include "Calls/CallWatch.h"
#include "HeapReturn.h"
#include "Library/Library.h"
#include "SorvelProto/Link/Link.h"
#include "RootState/AppState.h"
#include "RootState/RootStateWiring.h"
#include "Captions/LiveCaptions.h"
#include "Dictation/ModelWarmup.h"
#include "Diagnostics/JournalUploadSources.h"
#include "Services/ProtoAppVersion.h"
#include "Transcription/ModelPreparationHistory.h"
#include "Dictation/DictationHotkey.h"
#include "Shell/TextKeys.h"
#include "Detail/DetailHooks.h"
#include "Detail/RecordNotes.h"
#include "Recording/RecordShots.h"
#include "Detail/TranscriptEdit.h"
#include "Recording/Recorder.h"
#include "Recording/RecordingState.h"
#include "Diagnostics/ConsentState.h"
#include "Diagnostics/ProblemReport.h"
#include "Diagnostics/JournalUpload.h"
#include "Journal/Trace.h"
#include "Launch/AppLock.h"
#include "Launch/LaunchIntro.h"
#include "Launch/LaunchSound.h"
#include "Launch/LockedImports.h"
#include "Launch/Tour.h"
#include "Library/LibraryHooks.h"
#include "LocalModel/LocalModel.h"
#include "Library/ExportPanels.h"
#include "Notes/NotesDialogs.h"
#include "Notes/NotesHooks.h"
#include "Notes/NotesState.h"
#include "Notices/NoticeCenter.h"
#include "People/PeopleHooks.h"
#include "People/PeopleWiring.h"
#include "Playback/Playback.h"
#include "Playback/Sound.h"
#include "Playback/Sounds.h"
#include "Playback/Speech.h"
#include "People/SpeakerAuto.h"
#include "Processing/DocumentNotes.h"
#include "Processing/ImportQueue.h"
#include "Processing/KeepAwake.h"
#include "Processing/ProcessingHooks.h"
#include "Dictation/DictationHooks.h"
#include "Widget/DictationWidgetController.h"
#include "Launch/StartupPermissions.h"
#include "Processing/InterruptedWork.h"
#include "Processing/ProcessingState.h"
#include "Processing/RecordMarks.h"
#include "Processing/Retranscribe.h"
#include "Processing/VideoLink.h"
#include "Processing/WatchedFolder.h"
#include "Search/SearchSources.h"
#include "Tasks/CalendarViews.h"
#include "Recording/AddMaterial.h"
#include "Recording/RecordingHooks.h"
#include "Settings/UnfinishedSessions.h"
#include "Library/ProtoData.h"
#include "Platform/Ffmpeg/LazyFfmpeg.h"
#include "Services/FirstFrame.h"
#include "Services/Preferences.h"
#include "Settings/SettingsState.h"
#include "Updates/UpdateBusy.h"
#include "Updates/UpdatesWiring.h"
#include "Services/ShellHooks.h"
#include "SorvelStorage/Async/Detach.h"
#include "SorvelStorage/Async/OffThread.h"
#include "SorvelWhisper/SpeechThreadBudget.h"
#include "Summary/SummaryEdits.h"
#include "Summary/SummaryEngine.h"
#include "Summary/SummaryHooks.h"
#include "Tasks/CalendarStore.h"
#include "Tasks/CalendarWiring.h"
#include "Tasks/MeetingTasks.h"
#include "Titles/AutoTitle.h"
#include "Transcription/ModelPreparationReport.h"
#include "Services/TransientNotice.h"
#include "Widget/MenuBarProbe.h"
#include "Widget/WidgetController.h"

#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QTimer>

namespace sorvel::proto {

namespace {

// The launch sound is first heard at the logo's first strike, after the window's first frame:
// FFmpeg, which decodes its samples, loads on another thread meanwhile, and the sound is built once
// it is in.
QCoro::Task<> prepareLaunchSound() {
    auto loading = async::offThread([] { platform::LazyFfmpeg::load(); });
    co_await loading;
    LaunchSound::shared().prepare(LaunchIntro::shared().take());
}

} // namespace

// The notices, the undo stack and the journal of the parts built before the shell. The root state
// is reached when a hook runs, never while they are filled.
void ProtoApp::fillHooks() {
    RootStateWiring::install();
    LockedImports::shared().import = [](const QStringList& files) { callHook(ImportHooks::shared().add, files); };
    const auto notice = [](const QString& text) { TransientNotice::show(text); };
    const auto tap = [](const QString& sound) { callHook(ShellHooks::shared().tapSound, sound); };
    const auto play = [](const QString& sound) { callHook(ShellHooks::shared().playSound, sound); };
    // A notice of that kind in the notice centre, about a record or none.
    const auto post = [](NoticeKind kind) {
        return [kind](const QString& title, const QString& detail, std::optional<int> item) {
            NoticeCenter::shared().post(kind, title, detail,
                                        item ? std::optional<qint64>(*item) : std::nullopt);
        };
    };
    const auto openItem = [](qint64 item) { AppState::shared().openItem(int(item), Filter::all); };

    DetailHooks::shared().readSummaryAloud = [](const QString& text) {
        Speech::shared().read(Speech::Source::summary, text);
    };
    DetailHooks::shared().memoryHas = [](const QString& key) { return MemoryBank::shared().has(key); };
    DetailHooks::shared().memoryToggle = [](const QString& key, const QString& title, std::function<QString()> text,
                                            std::optional<int> item) {
        MemoryBank::shared().toggle(key, title, std::move(text), item);
    };

    LibraryHooks& library = LibraryHooks::shared();
    library.showNotice = notice;
    library.registerUndo = [](const QString& title, std::function<void()> revert) {
        AppState::shared().registerUndo(title, std::move(revert));
    };
    library.postConflict = post(NoticeKind::conflict);
    library.tapSound = tap;
    library.attachMarks = [](const QList<int>& marks, int item) { RecordMarks::shared().attachDurably(marks, item); };
    library.recordMarks = [](int item) { return RecordMarks::shared().seconds(item); };
    library.attachShots = [](const std::map<int, QString>& shots, int item) {
        RecordShots::shared().attachDurably(shots, item);
    };
    library.recordShots = [](int item, double from, double to) { return RecordShots::shared().shots(item, from, to); };
    library.setRecordNote = [](const QString& note, int item) { RecordNotes::shared().set(note, item); };
    PeopleWiring::install();
    UpdatesWiring::install();
    CalendarWiring::install();
    SearchSources::shared().tasks = &CalendarViews::searchTasks;
    SearchSources::shared().chats = [] {
        QList<ChatItem> chats = ChatState::shared().list();
        if (Preferences::demoData())
            for (const ChatItem& sample : ProtoData::chats())
                if (!chats.contains(sample)) chats.append(sample);
        return chats;
    };
    SearchSources::shared().openChat = [](const QString& id) { ChatState::shared().open(id); };
    SearchSources::shared().showSettingsPage = [](const QString& section) {
        SettingsState::shared().setSection(section);
        AppState::shared().show(Route::settings);
    };

    PeopleHooks& people = PeopleHooks::shared();
    people.postGuest = [guest = post(NoticeKind::guest)](const QString& title, const QString& detail) {
        guest(title, detail, std::nullopt);
    };
    people.playBalink = [play] { play(QStringLiteral("balink")); };

    AccountHooks& account = AccountHooks::shared();
    account.showNotice = notice;
    account.tapSound = tap;
    account.playSound = play;
    account.journalConsentGiven = [] { return ConsentState::shared().given(); };
    account.startJournalUpload = [] { JournalUpload::shared().start(); };
    account.openProblemReport = [] { ProblemReport::shared().openFresh(); };
    account.forgetSummaries = [] { SummaryEngine::shared().forgetAccount(); };
    account.forgetConnections = [] { Connections::shared().forgetAccount(); };
    account.forgetMemoryBank = [] { MemoryBank::shared().forgetAccount(); };
    account.forgetMemoryList = [] { MemoryList::shared().forgetAccount(); };
    account.loadMemoryList = [] { MemoryList::shared().load(); };
    account.loadChats = [] { ChatState::shared().loadChats(); };
    account.forgetChats = [] { ChatState::shared().forgetAccount(); };
    account.checkAdmin = [] { AdminState::shared().startCheck(); };
    account.checkAdminAtLaunch = [] { AdminState::shared().startLaunchCheck(); };
    account.forgetAdmin = [] { AdminState::shared().forgetAccount(); };
    ModelPreparationReport::journalUploadRequest() = [] { JournalUpload::shared().sendSoon(); };

    SummaryHooks& summaries = SummaryHooks::shared();
    summaries.showNotice = notice;
    summaries.postNotice = post(NoticeKind::summary);
    summaries.tapSound = tap;
    summaries.playSound = play;
    summaries.registerUndo = library.registerUndo;
    summaries.absorbTasks = [](int item, const QString& meeting, const QList<SummaryAction>& actions,
                               const std::map<QString, QDateTime>& dueDates, const QList<Voice>& voices) {
        MeetingTasks::shared().absorb(item, meeting, actions, dueDates, voices);
    };
    summaries.correction = [](int item) -> std::optional<QString> {
        if (!SummaryEdits::shared().has(item)) return std::nullopt;
        return SummaryEdits::shared().text(item);
    };

    LiveCaptionsHooks& captions = LiveCaptionsHooks::shared();
    captions.showNotice = notice;
    captions.postReady = [ready = post(NoticeKind::ready)](const QString& title, const QString& detail,
                                                           int item) { ready(title, detail, item); };
    captions.openItem = openItem;
    captions.playSound = play;

    AutoTitle::Hooks& titles = AutoTitle::Hooks::shared();
    titles.showNotice = notice;
    titles.playReady = [play] { play(SummaryHooks::readySound); };
    titles.renameNote = [](const QString& path, const QString& name) { return NotesState::shared().rename(path, name); };
    titles.editedTurns = [] { return TranscriptEdit::shared().edited(); };

    NotesHooks& notes = NotesHooks::shared();
    notes.memoryAvailable = [] {
        const DetailHooks& detail = DetailHooks::shared();
        return detail.memoryHas && detail.memoryToggle;
    };
    notes.showNotice = notice;
    notes.registerUndo = library.registerUndo;
    notes.tapSound = tap;
    notes.playSound = play;
    // The window's folder and save dialogs: the desktop's portal where it has one. The move
    // prompt is the notes' own dialog, which fills its question while the window holds it.
    NotesDialogs::shared().chooseRoot = [] {
        const auto& ask = ExportPanels::shared().chooseFolder;
        return ask ? ask(QStringLiteral("Где держать заметки SORVEL"), QStringLiteral("Выбрать"))
                   : ExportPanels::cancelled();
    };
    NotesDialogs::shared().saveCopy = [](QString proposedName) {
        const auto& ask = ExportPanels::shared().saveFile;
        return ask ? ask(std::move(proposedName)) : ExportPanels::cancelled();
    };

    ShellHooks& shell = ShellHooks::shared();
    shell.tapSound = [](const QString& name) {
        if (const std::optional<Sound> sound = Sound::fromRawValue(name)) sound->tap();
    };
    shell.playSound = [](const QString& name) {
        if (const std::optional<Sound> sound = Sound::fromRawValue(name)) sound->play();
    };
    shell.enableSounds = [](bool on) { Sounds::shared().setEnabled(on); };
    shell.restoreTheme = [] { Preferences::restoreTheme(); };
    shell.installTextKeys = [] { TextKeys::install(); };
    shell.installDictationHotkey = [] { DictationHotkey::shared().install(); };
    shell.openPlayback = [](const std::optional<PlaybackTarget>& target) { Playback::shared().open(target); };
    shell.playbackState = [] { return Playback::shared().state(); };
    shell.togglePlayback = [] { Playback::shared().toggle(); };
    // As the player's own play/pause toggle does.
    AppLock::shared().pausePlayback = [] {
        Playback& playback = Playback::shared();
        if (!playback.playing() || !playback.state().takesCommands()) return;
        playback.toggle();
        Sound::pause.tap();
    };
    AppLock::shared().closeWidgetPanel = [] {
        if (WidgetController::shared().isPanelVisible()) WidgetController::shared().toggle();
    };
    shell.seekPlayback = [](double seconds) { Playback::shared().seekBy(seconds); };
    shell.recordMarks = [](int item) { return RecordMarks::shared().seconds(item); };
    shell.recordNote = [](int item) { return RecordNotes::shared().note(item); };
    shell.forgetRecordNote = [](int item) { RecordNotes::shared().forget(item); };
    shell.setRecordNote = [](const QString& note, int item) { RecordNotes::shared().set(note, item); };
    shell.forgetRecordMarks = [](int item) { RecordMarks::shared().forget(item); };
    shell.attachRecordMarks = [](const QList<int>& marks, int item) { RecordMarks::shared().attach(marks, item); };
    shell.recordMarkNotes = [](int item) { return RecordMarks::shared().notes(item); };
    shell.attachRecordMarkNotes = [](const std::map<int, QString>& notes, int item) {
        RecordMarks::shared().attachNotes(notes, item);
    };

    // Servers of the local model that a crashed run left behind, asked for in the root state's
    // creation. The look goes through every process of the user, so it waits for the window's
    // first frame; the model looks again itself before it starts a server.
    shell.sweepModelServers = [] { FirstFrame::after(qApp, [] { LocalModel::sweepOrphans(); }); };
    shell.lookUnfinishedSessions = [] { UnfinishedSessions::shared().lookOnce(); };

    NoticeCenter::shared().openItem = openItem;
    ProcessingHooks::shared().openItem = [](int item) { AppState::shared().openItem(item, Filter::all); };
    ProcessingHooks::shared().openNotes = [] {
        AppState& app = AppState::shared();
        if (app.filter() != Filter::notes) app.setFilter(Filter::notes);
        app.show(Route::library);
    };
    DictationHooks& dictation = DictationHooks::shared();
    dictation.showPill = [] {
        DictationWidgetController::shared().show();
        DictationWidgetController::shared().linger();
    };
    dictation.presentPermissions = [] {
        StartupPermissions::shared().refresh();
        StartupPermissions::shared().setPresented(true);
    };
    dictation.locked = [] { return AppLock::shared().locked(); };
    shell.producedItem = [] { return ProcessingState::shared().producedItem(); };
    shell.openTaskCount = [] { return CalendarStore::shared().openCount(Preferences::demoData()); };
    ProcessingHooks::shared().speakerAutoPass = [](int item, QString title, bool tell) {
        return SpeakerAuto::pass(item, std::move(title), tell);
    };
    // Read-aloud and the memory fill the record screen's other hooks when they exist.
    DetailHooks::shared().retranscribe = [](const Item& item) { return Retranscribe::shared().run(item); };

    // The live page says what the journal says of a late start of the system's sound.
    QObject::connect(&Recorder::shared(), &Recorder::startNoticeChanged,
                     [] { RecordingState::shared().setStartNotice(Recorder::shared().startNotice()); });

    // The speech engines leave a core to a running recording or call.
    QObject::connect(&RecordingState::shared(), &RecordingState::isRecordingChanged, [] {
        whisper::SpeechThreadBudget::setRecording(RecordingState::shared().isRecording());
    });
    whisper::SpeechThreadBudget::setRecording(RecordingState::shared().isRecording());
    whisper::SpeechThreadBudget::setCallProbe([] { return AudioProcesses::busy(CallApps::telemost); });

    RecordingHooks& recording = RecordingHooks::shared();
    recording.startProcessing = [](ProcessingHandOver handOver) {
        ProcessingState::shared().start(handOver.title, handOver.audio, handOver.session, handOver.startedAt,
                                        handOver.duration, handOver.marks, handOver.markNotes, handOver.shots,
                                        std::move(handOver.reservation));
    };
    recording.expectProcessing = [](const QString& title) { ProcessingState::shared().expect(title); };
    recording.processingSessionFolders = [] {
        QStringList folders;
        for (const ProcessingState::Waiting& waiting : ProcessingState::shared().queue())
            if (waiting.session) folders.append(*waiting.session);
        return folders;
    };
    recording.keepAwakeHold = [](const QString& reason) { KeepAwake::hold(reason); };
    recording.keepAwakeRelease = [] { KeepAwake::release(); };
    // The assistant's consent follows the recording's session, as it follows the captions'.
    recording.liveConsentBegin = [](const QString& session) {
        AgentLiveConsent::shared().begin({AgentLiveSource::Kind::recording, session});
    };
    recording.liveConsentEnd = [](const QString& session) {
        AgentLiveConsent::shared().end({AgentLiveSource::Kind::recording, session});
    };
    recording.shoot = [](const QString& folder) {
        RecordingState::shared().shoot(folder, [] { return Recorder::shared().sessionFolder(); });
    };
    fillWidgetHooks();
    Agent::fillHooks();
    // A card counts as unread only while the widget's panel is hidden.
    Agent::Parts agentParts = Agent::Parts::live();
    agentParts.panelVisible = [] { return WidgetController::shared().isPanelVisible(); };
    Agent::shared().setParts(std::move(agentParts));
    // The widget reads the peek and the count when told they changed; it is made only then.
    const auto tellWidget = [] { Q_EMIT WidgetController::shared().agentChanged(); };
    QObject::connect(&Agent::shared(), &Agent::unreadChanged, &Agent::shared(), tellWidget);
    QObject::connect(&Agent::shared(), &Agent::peekChanged, &Agent::shared(), tellWidget);
    fillImportHooks();
    fillCallHooks();
}

// Call detection: the conference application's streams, its offer in the widget, and the
// recordings it starts.
void ProtoApp::fillCallHooks() {
    RecordingHooks::shared().audioProcessBusy = [](const QString& identifier) {
        return AudioProcesses::busy(identifier);
    };
    // The update waits while the conference application is in a call and while a model downloads.
    UpdateBusyHooks::shared().inCall = [] { return AudioProcesses::busy(CallApps::telemost); };
    UpdateBusyHooks::shared().modelsDownloading = [] {
        return LocalModel::shared().downloading() || ModelWarmup::shared().downloading();
    };
    ShellHooks& shell = ShellHooks::shared();
    shell.callAppInstalled = [] { return CallRecording::installed(); };
    shell.callWatchTick = [] { CallAutoRecord::shared().look(); };
    shell.callOffering = [] { return CallAutoRecord::shared().offering(); };
    ImportHooks::shared().callAppInstalled = [] { return CallRecording::installed(); };
    ImportHooks::shared().startCallRecording = [] { CallRecording::start(); };
    // The call watch around every recording keeps the call's speech beside it.
    CallWatchHooks& watch = CallWatchHooks::shared();
    watch.begin = [](QDateTime at) { return CallWatch::shared().begin(std::move(at)); };
    watch.end = [](QDateTime at) -> QCoro::Task<std::optional<CallSpeech>> {
        auto ending = CallWatch::shared().end(std::move(at));
        const std::optional<CallLog::Talk> talk = co_await std::move(ending);
        if (!talk) co_return std::nullopt;
        co_return CallSpeech{int(talk->spans.size()), *talk};
    };
    watch.keep = [](CallSpeech speech, QString session) -> QCoro::Task<> {
        const auto* talk = std::any_cast<CallLog::Talk>(&speech.talk);
        if (!talk) co_return;
        auto keeping = CallWatch::shared().keep(*talk, std::move(session));
        co_await std::move(keeping);
    };
    // Speaker separation learns how many took part in the call a recording overlaps.
    ProcessingHooks::shared().peopleForSplitting = [](QDateTime startedAt, double length) {
        return CallSpeakers::peopleForSplitting(std::move(startedAt), length);
    };
    // The speakers pass after transcription and when a record is opened, and the passports.
    PeopleHooks::shared().callLayout = [](int item) { return CallSpeakers::layout(Library::shared(), item); };
    PeopleHooks::shared().passports = [] { return CallSpeakers::passports(); };
    shell.freshenCallSpeakers = [](int item, const QString& title) { CallSpeakers::freshen(item, title); };
    LibraryHooks::shared().noteHandName = [](int item, int voice, const QUuid& person) {
        async::detach(CallSpeakers::noteHandName(Library::shared(), item, voice, person),
                      QStringLiteral("созвон: паспорт"), &Library::shared());
    };
    // The widget's offer follows the detector.
    QObject::connect(&CallAutoRecord::shared(), &CallAutoRecord::offeringChanged, &WidgetController::shared(),
                     &WidgetController::agentChanged, Qt::UniqueConnection);
}

// The recording widget: its form, clock and saved page follow the recording and processing, and
// the root state's creation installs its watches.
void ProtoApp::fillWidgetHooks() {
    RecordingHooks& recording = RecordingHooks::shared();
    recording.showWidget = [](const QString& form) {
        WidgetController::shared().show(widgetForm::fromRawValue(form), true);
    };
    recording.widgetRecordStopped = [](const std::optional<QString>& reason) {
        WidgetController::shared().recordStopped(reason);
    };
    recording.widgetStopHandedOver = [] { WidgetController::shared().stopHandedOver(); };
    recording.startWidgetClock = [] { WidgetController::shared().startClock(); };
    ProcessingHooks::shared().recordArchived = [](int item, std::optional<QString> session) {
        WidgetController::shared().recordArchived(item, session);
    };
    ShellHooks& shell = ShellHooks::shared();
    shell.watchWidgetWindow = [] { WidgetController::shared().watchWindow(); };
    shell.restoreWidget = [] { WidgetController::shared().restore(); };
    shell.rehearseWidget = [] { WidgetController::shared().rehearse(); };
    shell.menuBarProbe = [](const QString& path) { MenuBarProbe::run(path); };
    shell.prepareLaunchSound = [] {
        FirstFrame::after(&LaunchSound::shared(), [] {
            async::detach(prepareLaunchSound(), QStringLiteral("звук запуска: подготовка"),
                          &LaunchSound::shared());
        });
    };
    shell.returnBorrowedDemo = &Tour::returnBorrowedDemo;
}

// The add screen's imports, the rescued recordings and the watched folder go to the import queue.
void ProtoApp::fillImportHooks() {
    ImportHooks& imports = ImportHooks::shared();
    imports.add = [](const QStringList& files) { ImportQueue::shared().add(files); };
    imports.addLink = [](const QUrl& url) { ImportQueue::shared().addLink(url); };
    imports.isVideoLink = [](const QUrl& url) { return VideoLink::isVideoLink(url); };
    imports.savePasted = [](const QString& text) { DocumentNotes::savePasted(text); };
    imports.openPanel = [] { ImportQueue::shared().openPanel(); };
    imports.openVideoPanel = [] { ImportQueue::shared().openVideoPanel(); };
    imports.chooseWatchedFolder = [] { WatchedFolder::shared().choose(); };
    ShellHooks::shared().startWatchedFolder = [] { WatchedFolder::shared().start(); };
    ShellHooks::shared().startLink = [] { Link::shared().start(); };
    ShellHooks::shared().beginModelWarmup = [] { ModelWarmup::shared().begin(); };
    ShellHooks::shared().resumeInterruptedWork = [] { InterruptedWork::shared().resume(); };
    JournalUploadSources::preparationSummary() = &ModelPreparationReport::summary;
    ShellHooks::shared().reportPreparationHistory = [] {
        ModelPreparationHistory::reportOnce(ProtoAppVersion::current().version, Trace::filePath(),
                                            ModelPreparationHistory::Marks::live(), &ModelPreparationHistory::live);
    };
    // After the root state exists, before anyone can press "Разобрать".
    QTimer::singleShot(0, [] {
        UnfinishedSessions::shared().import = [](const QStringList& files) {
            ImportQueue::shared().add(files);
            return true;
        };
        HeapReturn::watch();
    });
    const auto sessions = RecordingHooks::shared().processingSessionFolders;
    // Rescued recordings in the queue are being processed too.
    RecordingHooks::shared().processingSessionFolders = [sessions] {
        QStringList folders = sessions ? sessions() : QStringList();
        for (const ImportQueue::Job& job : ImportQueue::shared().jobs())
            if (!job.finished() && !job.isLink()) folders.append(QFileInfo(job.url.toLocalFile()).dir().dirName());
        return folders;
    };
}

} // namespace sorvel::proto

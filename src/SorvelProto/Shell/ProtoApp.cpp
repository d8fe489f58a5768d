#include "ProtoApp.h"

#include "Account/AuthState.h"
#include "Services/AppIcon.h"
#include "RootState/AppState.h"
#include "BuildIntegrity.h"
#include "Captions/LiveCaptionsMenuItem.h"
#include "Design/Palette.h"
#include "Design/PaletteStore.h"
#include "Detail/RecordNotes.h"
#include "Journal/RenderThreads.h"
#include "Journal/SystemLoad.h"
#include "Journal/Trace.h"
#include "Diagnostics/ConsentState.h"
#include "Launch/AppLock.h"
#include "Launch/LaunchIntro.h"
#include "Launch/StartupPermissions.h"
#include "Launch/LockedImports.h"
#include "Notes/NotesState.h"
#include "Notices/SettingsDamage.h"
#include "Notices/NoticeCenter.h"
#include "Services/FrameTurns.h"
#include "Services/StoreDamage.h"
#include "Services/TransientNotice.h"
#include "Playback/SoundBoard.h"
#include "Playback/Sounds.h"
#include "QuitSignals.h"
#include "Recording/AppIconProvider.h"
#include "Services/Preferences.h"
#include "Services/ShellHooks.h"
#include "Shell/SceneRenewal.h"
#include "Shell/ShellLayers.h"
#include "SingleInstance.h"
#include "SorvelDesignSystem/SorvelFontRegistry.h"
#include "SorvelStorage/Async/EngineCall.h"
#include "SorvelStorage/SorvelStorage.h"
#include "SorvelStorage/UserDefaults.h"
#include "Tasks/MeetingTasks.h"
#include "Transcription/WorkerProcessRegistry.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QPixmap>
#include <QQuickWindow>
#include <QTimer>
#include <QTranslator>
#include <QWindow>
#include <cstring>

#ifdef SORVEL_TEST_SERVER
#include "TestDriver.h"
#endif

namespace sorvel::proto {

namespace {

// The labels of Qt Quick's own file dialog (its FileDialog.qml), which Qt 6.4's Russian
// catalogue does not hold.
class QuickDialogTexts final : public QTranslator {
public:
    using QTranslator::QTranslator;

    [[nodiscard]] bool isEmpty() const override { return false; }

    QString translate(const char* context, const char* source, const char*, int) const override {
        if (!context || !source || std::strcmp(context, "FileDialog") != 0) return {};
        if (std::strcmp(source, "File name") == 0) return QStringLiteral("Имя файла");
        if (std::strcmp(source, "Filter") == 0) return QStringLiteral("Фильтр");
        return {};
    }
};

} // namespace

ProtoApp::ProtoApp(QStringList files)
    : m_files(std::move(files)) {
    UserDefaults::setJournal([](const QString& text) { Trace::write(Trace::Kind::failure, text); });
    BuildIntegrity::blockLaunchIfBroken();
    // Workers a crashed run left behind; no worker of this run has started yet.
    m_orphanedWorkers = WorkerProcessRegistry::sweep();
    // Failures are the registry's own concern; the start goes on without the missing faces.
    design::SorvelFontRegistry::registerBundledFonts();
    QuitSignals::install();
    // Before the first window: the hang watch samples each one's render thread from its start.
    RenderThreads::watch();
    installQtTranslations();
    Sounds::shared().setEnabled(Preferences::sounds());
    // The sound thread connects to the sound server now, not on the first sound.
    SoundBoard::shared();
    // QCoro tasks start at once: the start-up task waits for the event loop like a scheduled task.
    QTimer::singleShot(0, [] { startupTask(); });
    QObject::connect(&SingleInstance::shared(), &SingleInstance::activated, [](const QStringList& given) {
        Trace::write(Trace::Kind::action,
                     given.isEmpty() ? QStringLiteral("второй запуск: окно вышло вперёд")
                                     : QStringLiteral("второй запуск: окно вышло вперёд, файлов на импорт - %1")
                                           .arg(given.size()));
        activate(given);
    });
}

void ProtoApp::activate(const QStringList& files) {
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->title() != QLatin1String("SORVEL")) continue;
        window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
        window->show();
        window->raise();
        window->requestActivate();
    }
    // Behind a closed lock they wait for it to open.
    LockedImports::shared().offer(files);
}

int ProtoApp::run() {
    buildScene();
    const int status = QApplication::exec();
    // What quit left to write is written (aboutToQuit); an engine call still running must not meet
    // the destruction of what it uses.
    if (async::EngineCall::running() > 0)
        Trace::write(Trace::Kind::state, QStringLiteral("выход: вычисление движка ещё идёт - жду его до 2 с"));
    async::EngineCall::endIfRunning(status);
    return status;
}

void ProtoApp::installQtTranslations() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char* catalogue : {"qtbase", "qtdeclarative"}) {
        auto* translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(QLocale(QLocale::Russian), QLatin1String(catalogue), QStringLiteral("_"), folder) &&
            QCoreApplication::installTranslator(translator))
            continue;
        delete translator;
        Trace::write(Trace::Kind::failure,
                     QStringLiteral("переводы Qt: нет %1_ru в %2").arg(QLatin1String(catalogue), folder));
    }
    QCoreApplication::installTranslator(new QuickDialogTexts(QCoreApplication::instance()));
}

void ProtoApp::buildScene() {
    // Before the root state, whose creation already calls some of them.
    fillHooks();
    // The window's commands are the first use of the root state: its creation writes the launch
    // line and runs the rest of the start-up's second wave before the scene loads.
    AppState::shared();
    // The task files are judged at the start, so a damaged one is set aside and said before any
    // save; the meeting tasks make the task calendar and the ticks.
    MeetingTasks::shared();
    // What was typed into a record's note before a crash is taken in and written into its file
    // before any view shows the note or the notes folder.
    RecordNotes::shared();
    // After the launch line, whose check of the previous run reads the journal's last line.
    if (m_orphanedWorkers > 0)
        Trace::write(Trace::Kind::state,
                     QStringLiteral("worker.orphan_cleanup kind=batch count=%1").arg(m_orphanedWorkers));
    LiveCaptionsMenuItem::offerTo(m_engine);
    offerAppIcons(m_engine);
    // Before any window is made.
    FrameTurns::install();
    m_engine.load(QUrl(QStringLiteral("qrc:/qt-project.org/imports/Sorvel/Proto/Main.qml")));
    for (QObject* root : m_engine.rootObjects())
        if (auto* window = qobject_cast<QQuickWindow*>(root)) SceneRenewal::shared().watch(window);
#ifdef SORVEL_TEST_SERVER
    TestDriver::startFromEnvironment(m_engine);
#endif
    if (!m_files.isEmpty()) QTimer::singleShot(0, [files = m_files] { LockedImports::shared().offer(files); });
}

void ProtoApp::startupTask(LaunchIntro& intro) {
    const ShellHooks& hooks = ShellHooks::shared();
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        window->raise();
        window->requestActivate();
    }
    callHook(hooks.installDictationHotkey);
    callHook(hooks.installTextKeys);
    AuthState::shared().checkSession();
    // What a run before this one salvaged and a kill kept from being told.
    StoreDamage::takeUntold(storage::SorvelStorage::current().dataDirectory());
    // Damaged files are told once the person can see it: a notice under the intro, or behind the
    // consent or the sign-in, is never seen.
    ShellLayers::whenRootInSight(AuthState::shared(), intro, AppLock::shared(), ConsentState::shared(),
                                 StartupPermissions::shared(), [] {
                                     SettingsDamage::tell();
                                     // The stores' own damage, found before the window or while it runs.
                                     StoreDamage::setSink(&ProtoApp::tellStoreDamage, AppState::noticeTime);
                                 });
    intro.afterIntro(&ProtoApp::deferredBlock);
    callHook(hooks.prepareLaunchSound);
    callHook(hooks.restoreTheme);
    const ProtoTheme& theme = Palette::shared().theme();
    QApplication::setWindowIcon(
        QIcon(QPixmap::fromImage(AppIcon::render(theme.bg, 512, PaletteStore::laneIsLight(theme)))));
    callHook(hooks.enableSounds, Preferences::sounds());
}

void ProtoApp::tellStoreDamage(const QList<StoreDamage::Told>& batch) {
    if (batch.isEmpty()) return;
    // One notice at a time stays on screen: several files are said at once, and each in the bell.
    TransientNotice::show(batch.size() == 1
                              ? StoreDamage::notice(batch.first().title)
                              : QStringLiteral("Повреждённых файлов данных: %1 - перенёс всё, что удалось прочитать")
                                    .arg(batch.size()));
    NoticeCenter& bell = NoticeCenter::shared();
    // Told again after a kill: the bell may already hold it.
    for (const StoreDamage::Told& told : batch)
        if (!bell.holds(NoticeKind::conflict, told.title, told.detail))
            bell.post(NoticeKind::conflict, told.title, told.detail);
}

void ProtoApp::startupTask() {
    startupTask(LaunchIntro::shared());
}

void ProtoApp::deferredBlock() {
    const ShellHooks& hooks = ShellHooks::shared();
    callHook(hooks.beginModelWarmup);
    // What a quit or a crash cut short goes on, now that the model is on its way.
    callHook(hooks.resumeInterruptedWork);
    SystemLoad::watch();
    callHook(hooks.startWatchedFolder);
    if (Preferences::flag(QStringLiteral("sorvel.proto.link.on"), false)) callHook(hooks.startLink);
    NotesState::shared().load();
    if (qEnvironmentVariableIsSet("SORVEL_BAR_PROBE"))
        callHook(hooks.menuBarProbe, qEnvironmentVariable("SORVEL_BAR_PROBE"));
}

} // namespace sorvel::proto

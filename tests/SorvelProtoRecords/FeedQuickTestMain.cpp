// The Qt Quick Test runner of the feed's views: a library in a home of its own, the work in
// progress, the application state and a manual clock, given to every test file as `world`.

#include "SorvelDesignSystem/SorvelFontRegistry.h"
#include "SorvelProto/Library/ExportPanels.h"
#include "SorvelProto/Library/Library.h"
#include "SorvelProto/Library/LibraryHooks.h"
#include "SorvelProto/Processing/WorkInProgress.h"
#include "SorvelProto/Records/WorkingStripModel.h"
#include "SorvelProto/RootState/AppState.h"
#include "SorvelStorage/Async/Detach.h"
#include "support/LibraryTask.h"
#include "support/ManualClock.h"
#include "support/QuickTestRun.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QTemporaryDir>
#include <QtPlugin>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>
#include <memory>

Q_IMPORT_QML_PLUGIN(Sorvel_DesignSystemPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_RecordsPlugin)

using namespace sorvel;
using namespace sorvel::proto;

// What a feed test drives and looks at.
class FeedWorld : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* library READ library CONSTANT)
    Q_PROPERTY(QObject* strip READ strip CONSTANT)
    // Undo steps of renames so far: one per title that changed.
    Q_PROPERTY(int renames READ renames NOTIFY changed)
    Q_PROPERTY(QStringList sounds READ sounds NOTIFY changed)
    // "<id>:<filter>" per record opened.
    Q_PROPERTY(QStringList opened READ opened NOTIFY changed)
    Q_PROPERTY(QStringList routes READ routes NOTIFY changed)
    // What the last export panel question was answered: a path, or "<отмена>".
    Q_PROPERTY(QString answer READ answer NOTIFY changed)

public:
    FeedWorld()
        : m_library(m_clock.clock())
        , m_strip(m_work, AppState::shared(), m_clock.clock()) {
        LibraryHooks& hooks = LibraryHooks::shared();
        hooks.registerUndo = [this](const QString& title, std::function<void()>) {
            if (title == QStringLiteral("переименование записи")) ++m_renames;
            Q_EMIT changed();
        };
        hooks.tapSound = [this](const QString& sound) {
            m_sounds.append(sound);
            Q_EMIT changed();
        };
        // The routes the root state goes to; a record opened shows in the library.
        AppState& state = AppState::shared();
        connect(&state, &AppState::routeChanged, this, [this, &state] {
            m_routes.append(state.routeName());
            if (state.route() == AppState::Route::library)
                m_opened.append(QStringLiteral("%1:%2").arg(state.selected()).arg(state.filterName()));
            Q_EMIT changed();
        });
    }

    [[nodiscard]] QObject* library() { return &m_library; }
    [[nodiscard]] QObject* strip() { return &m_strip; }
    [[nodiscard]] int renames() const { return m_renames; }
    [[nodiscard]] QStringList sounds() const { return m_sounds; }
    [[nodiscard]] QStringList opened() const { return m_opened; }
    [[nodiscard]] QStringList routes() const { return m_routes; }
    [[nodiscard]] QString answer() const { return m_answer; }

    // The exports' questions, as saving a record or exporting all of them asks them.
    Q_INVOKABLE void askToSave(const QString& name) {
        const auto& ask = ExportPanels::shared().saveFile;
        if (ask) async::detach(keepAnswer(ask(name)), QStringLiteral("test: save panel"), this);
    }
    Q_INVOKABLE void askForFolder(const QString& message) {
        const auto& ask = ExportPanels::shared().chooseFolder;
        if (ask) async::detach(keepAnswer(ask(message, QStringLiteral("Выгрузить"))), QStringLiteral("test: folder panel"), this);
    }

    // Empties the library (the introduction hidden), the work and what was seen.
    Q_INVOKABLE void reset() {
        m_library.hideIntroduction();
        while (!m_library.recorded().isEmpty())
            m_library.remove(m_library.recorded().first().id);
        AppState::shared().setRenamingID(std::nullopt);
        AppState::shared().setAddMode(AppState::AddMode::idle);
        m_work.setJobs({});
        m_work.setReprocessing(std::nullopt, std::nullopt);
        m_work.setProcessing(ProcessStep::done, {});
        clearSeen();
    }
    // Forgets the renames, sounds, openings and routes seen so far, the root state on a route
    // neither the feed nor the strip leads to.
    Q_INVOKABLE void clearSeen() {
        AppState::shared().show(AppState::Route::tasks);
        m_renames = 0;
        m_sounds.clear();
        m_opened.clear();
        m_routes.clear();
        m_answer.clear();
        Q_EMIT changed();
    }
    Q_INVOKABLE int addDocument(const QString& text) { return m_library.addText(text); }
    Q_INVOKABLE int addRecording(const QString& title) {
        return sorvel::test::written(m_library.beginProcessing(
            ProcessingIdentity::recording(QUuid::createUuid().toString()), title, m_clock.now(), 65,
            QStringLiteral("/tmp/sorvel-feed-test.m4a"), QStringLiteral("mac"), {}, {}));
    }
    Q_INVOKABLE QString titleOf(int item) const {
        const std::optional<Item> found = m_library.item(item);
        return found ? found->title : QString();
    }
    Q_INVOKABLE void showIntroduction() { m_library.showIntroduction(); }

    // A job: title, state name, seconds since it started (negative: no start).
    Q_INVOKABLE void addJob(const QString& title, const QString& state, int startedAgo) {
        using Kind = WorkInProgress::JobState::Kind;
        static const QHash<QString, Kind> kinds{{"fetching", Kind::fetching},
                                                {"waiting", Kind::waiting},
                                                {"transcribing", Kind::transcribing},
                                                {"failed", Kind::failed},
                                                {"done", Kind::done}};
        QList<WorkInProgress::Job> jobs = m_work.jobs();
        jobs.append({title,
                     {kinds.value(state, Kind::waiting), 0, {}, {}},
                     startedAgo >= 0 ? std::optional(m_clock.now().addSecs(-startedAgo)) : std::nullopt});
        m_work.setJobs(jobs);
    }
    Q_INVOKABLE void setReprocessing(const QString& title, int startedAgo) {
        m_work.setReprocessing(title, m_clock.now().addSecs(-startedAgo));
    }
    Q_INVOKABLE void processRecording(const QString& title) {
        AppState::shared().setAddMode(AppState::AddMode::processing);
        m_work.setProcessing(ProcessStep::transcribing, title);
    }
    Q_INVOKABLE void advance(int seconds) { m_clock.advance(std::chrono::seconds(seconds)); }

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> keepAnswer(QCoro::Task<std::optional<QString>> asking) {
        const std::optional<QString> chosen = co_await std::move(asking);
        m_answer = chosen.value_or(QStringLiteral("<отмена>"));
        Q_EMIT changed();
    }

    test::ManualClock m_clock;
    Library m_library;
    WorkInProgress m_work;
    WorkingStripModel m_strip;
    int m_renames = 0;
    QStringList m_sounds;
    QStringList m_opened;
    QStringList m_routes;
    QString m_answer;
};

class Setup : public QObject {
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable() {
        design::SorvelFontRegistry::registerBundledFonts();
        m_world = std::make_unique<FeedWorld>();
    }
    void qmlEngineAvailable(QQmlEngine* engine) {
        engine->rootContext()->setContextProperty("world", m_world.get());
    }
    void cleanupTestCase() { m_world.reset(); }

private:
    std::unique_ptr<FeedWorld> m_world;
};

int main(int argc, char** argv) {
    // The library lives in a home of its own, never the user's.
    QTemporaryDir home;
    for (const auto& [name, folder] : {std::pair{"HOME", ""},
                                       {"XDG_DATA_HOME", "/.local/share"},
                                       {"XDG_CONFIG_HOME", "/.config"},
                                       {"XDG_STATE_HOME", "/.local/state"},
                                       {"XDG_CACHE_HOME", "/.cache"}})
        qputenv(name, (home.path() + QLatin1String(folder)).toUtf8());
    sorvel::test::useOffscreenQuick();
    // No desktop portal: the export panels' own dialogs, never a chooser of the user's desktop.
    qputenv("DBUS_SESSION_BUS_ADDRESS", (QLatin1String("unix:path=") + home.path() + QLatin1String("/no-bus")).toUtf8());
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    Setup setup;
    return quick_test_main_with_setup(argc, argv, QUICK_TEST_NAME, nullptr, &setup);
}

#include "FeedQuickTestMain.moc"

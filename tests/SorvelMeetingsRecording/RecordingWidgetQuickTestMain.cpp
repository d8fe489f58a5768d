// The floating recording widget under the offscreen platform over a live recording store whose
// recorder is a closure client: "world" restarts the store and counts the recorder's calls.

#include "SorvelDesignSystem/SorvelFontRegistry.h"
#include "SorvelMeetings/Recording/MeetingRecordingPreview.h"
#include "SorvelMeetings/Recording/MeetingRecordingStoreObject.h"
#include "support/QuickTestRun.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

// Nothing else here refers to the statically linked plugins, so without these imports the linker
// may drop them and the QML modules would not load.
Q_IMPORT_QML_PLUGIN(Sorvel_DesignSystemPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Meetings_RecordingPlugin)

namespace sorvel::meetings {
namespace {

using recorder::RecordingSessionMetadata;
using recorder::RecordingSessionState;

// The id is fixed, so every reply describes the same session and only its state and start time
// differ.
RecordingSessionMetadata sessionIn(RecordingSessionState::Name state, QDateTime startedAt) {
    RecordingSessionMetadata metadata;
    metadata.id = recorder::RecordingSessionID{QStringLiteral("s1")};
    metadata.state = state;
    metadata.startedAt = std::move(startedAt);
    return metadata;
}

} // namespace

class RecordingWorld : public QObject {
    Q_OBJECT
    Q_PROPERTY(sorvel::meetings::MeetingRecordingStoreObject* store READ store NOTIFY restarted)
    Q_PROPERTY(QStringList recorderCalls READ recorderCalls NOTIFY recorderCalled)
public:
    RecordingWorld() { restart(); }

    [[nodiscard]] MeetingRecordingStoreObject* store() const { return m_object.get(); }
    [[nodiscard]] QStringList recorderCalls() const { return m_calls; }

    // A fresh store with the speech model ready, idle.
    Q_INVOKABLE void restart() {
        // The object was built on the store's raw pointer, so it goes before the store does.
        m_object.reset();
        m_store.reset();
        m_calls.clear();
        MeetingRecordingFeature::State initial;
        initial.runtimeReadiness = MeetingRecordingPreview::readyRuntime();
        m_store = std::make_unique<MeetingRecordingStore>(feature(), initial);
        m_object = std::make_unique<MeetingRecordingStoreObject>(m_store.get());
        // Emitted only once both are rebuilt: a QML binding on store then reads the new object,
        // while a pointer kept from before the restart is dead.
        Q_EMIT restarted();
    }

Q_SIGNALS:
    void restarted();
    void recorderCalled();

private:
    // The closure's captures live in the closure, not in the coroutine's frame. With no co_await
    // in the body, a task that starts eagerly, as QCoro's do, has logged its call and finished
    // before the caller gets it; an added suspension would need the closure kept alive until the
    // task ends.
    auto call(const char* name, RecordingSessionState::Name state) {
        return [this, name, state]() -> QCoro::Task<RecordingSessionMetadata> {
            m_calls << QString::fromLatin1(name);
            Q_EMIT recorderCalled();
            co_return sessionIn(state, m_started);
        };
    }

    MeetingRecordingFeature feature() {
        return MeetingRecordingPreview::feature(MeetingNativeRecorderClient(
            [this](recorder::RecordingAudioSources) -> QCoro::Task<RecordingSessionMetadata> {
                m_calls << QStringLiteral("start");
                // Pause, resume and stop answer with this same time: started at 10:00 and paused
                // at 10:05, the session still reports 10:00.
                m_started = QDateTime::currentDateTimeUtc();
                Q_EMIT recorderCalled();
                co_return sessionIn(RecordingSessionState::Name::recording, m_started);
            },
            call("pause", RecordingSessionState::Name::paused), call("resume", RecordingSessionState::Name::recording),
            call("stop", RecordingSessionState::Name::stopped),
            []() -> QCoro::Task<RecordingSessionState> { co_return RecordingSessionState::Name::idle; }));
    }

    QDateTime m_started;
    QStringList m_calls;
    // Members are destroyed in reverse order, so declaring the store before the object lets it
    // outlive the object that points to it.
    std::unique_ptr<MeetingRecordingStore> m_store;
    std::unique_ptr<MeetingRecordingStoreObject> m_object;
};

} // namespace sorvel::meetings

class Setup : public QObject {
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable() {
        sorvel::test::useQuickTestHome(m_home.path());
        sorvel::design::SorvelFontRegistry::registerBundledFonts();
    }
    void qmlEngineAvailable(QQmlEngine* engine) {
        // A context property is not owned by the engine, so m_world keeps the object alive for the
        // QML.
        m_world = std::make_unique<sorvel::meetings::RecordingWorld>();
        engine->rootContext()->setContextProperty(QStringLiteral("world"), m_world.get());
    }
    // Setup lives on main's stack beyond the run, so the world is released here rather than after
    // runQuickTests returns.
    void cleanupTestCase() { m_world.reset(); }

private:
    QTemporaryDir m_home;
    std::unique_ptr<sorvel::meetings::RecordingWorld> m_world;
};

int main(int argc, char** argv) {
    Setup setup;
    return sorvel::test::runQuickTests(argc, argv, QUICK_TEST_NAME, &setup);
}

#include "RecordingWidgetQuickTestMain.moc"

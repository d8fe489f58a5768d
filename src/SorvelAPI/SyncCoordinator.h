#pragma once

#include "SyncBackendAPI.h"
#include "SyncSession.h"
#include "SorvelStorage/Async/Event.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QUuid>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace sorvel::api {

// One subscriber's changes: the newest ones while the reader is behind, older ones dropped.
// Read on the coordinator's thread; dropping it unsubscribes.
class SyncSubscription {
public:
    struct State {
        std::deque<SyncChange> buffer;
        size_t capacity = 1;
        async::Event arrived;
        bool open = true;
        // No more changes come: the coordinator is gone or the reader closed it.
        bool ended = false;
    };

    explicit SyncSubscription(std::shared_ptr<State> state, std::function<void()> onDrop);
    ~SyncSubscription();
    SyncSubscription(const SyncSubscription&) = delete;
    SyncSubscription& operator=(const SyncSubscription&) = delete;

    // The next change; waits for one. Nothing once ended, after the changes that wait. The
    // subscription must outlive the call.
    QCoro::Task<std::optional<SyncChange>> next();
    [[nodiscard]] size_t waiting() const { return m_state->buffer.size(); }
    // Ends it now: a read waiting now gives nothing (from the event loop) and no more come.
    void close();

private:
    std::shared_ptr<State> m_state;
    std::function<void()> m_onDrop;
};

// Keeps one sync session in step with the server's change log: backfill from the cursor, then the
// stream, then after a wait the backfill again, until stopped. Confined to the thread that made
// it. Each change goes once, in order, to every subscriber, and its cursor is stored at once.
//
// Stopping (or a new session) ends the running task at its next step: it applies nothing that
// arrives after, and an open change stream is closed at once.
class SyncCoordinator : public QObject {
    Q_OBJECT

public:
    using Sleep = std::function<QCoro::Task<>(std::chrono::milliseconds)>;
    using SessionProvider = std::function<QCoro::Task<SyncSession>()>;

    static constexpr int defaultSubscriberBufferSize = 256;
    static constexpr int defaultReplayBufferSize = 512;
    static constexpr int seenWindow = 512;
    // 3 s times the attempt, the attempt taken from 1 to 5: 3, 6, 9, 12, 15, 15…
    static std::chrono::milliseconds defaultReconnectDelay(int attempt);
    // Numeric cursors (an optional sign and digits, within 64 bits) must rise; any other pair is in order.
    static bool inOrder(const std::optional<QString>& current, const QString& incoming);

    struct Options {
        std::shared_ptr<const SyncBackendAPI> backend;
        SessionProvider sessionProvider;
        SyncCursorStore cursorStore = SyncCursorStore::inMemory();
        int backfillLimit = 200;
        int subscriberBufferSize = defaultSubscriberBufferSize;
        int replayBufferSize = defaultReplayBufferSize;
        std::function<std::chrono::milliseconds(int)> reconnectDelay = &SyncCoordinator::defaultReconnectDelay;
        // Must come back; the coordinator checks after it whether it was stopped meanwhile.
        Sleep sleep;
    };

    explicit SyncCoordinator(Options options, QObject* parent = nullptr);
    ~SyncCoordinator() override;

    std::unique_ptr<SyncSubscription> subscribe();
    // A subscriber whose buffer has no limit, as a change stream of its own keeps.
    std::unique_ptr<SyncSubscription> subscribeWithoutLimit();
    [[nodiscard]] int subscriberCount() const { return int(m_subscribers.size()); }

    void start(const SyncSession& session);
    // With the session the provider gives; nothing without a provider or while a task exists.
    void start();
    void stop();
    void accept(const SyncChange& change);

    [[nodiscard]] int openedStreamCount() const { return m_openedStreamCount; }
    [[nodiscard]] int backfillCycleCount() const { return m_backfillCycleCount; }
    [[nodiscard]] std::optional<QString> currentCursor() const { return m_cursor; }
    [[nodiscard]] const std::optional<SyncSession>& session() const { return m_session; }
    [[nodiscard]] bool running() const { return m_running; }

private:
    struct OpenStreamMark;

    std::unique_ptr<SyncSubscription> subscribe(size_t capacity);
    void closeOpenStream();
    QCoro::Task<> runTask(quint64 generation, bool resolve);
    QCoro::Task<bool> resolveSession(quint64 generation);
    QCoro::Task<> loop(quint64 generation);
    [[nodiscard]] bool cancelled(quint64 generation) const { return generation != m_generation; }

    Options m_options;
    std::optional<SyncSession> m_session;
    bool m_running = false;
    quint64 m_generation = 0;
    QHash<QUuid, std::shared_ptr<SyncSubscription::State>> m_subscribers;
    std::optional<QString> m_cursor;
    std::deque<SyncChange> m_replay;
    QSet<QString> m_seen;
    std::deque<QString> m_seenOrder;
    int m_openedStreamCount = 0;
    int m_backfillCycleCount = 0;
    // The change stream the task reads now, so that stopping can close it.
    SyncChangeStream* m_openStream = nullptr;
};

} // namespace sorvel::api

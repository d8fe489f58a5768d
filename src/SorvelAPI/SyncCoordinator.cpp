/*
 * Runs a coroutine that pages through missed changes, follows the live stream until it ends or
 * fails, waits and begins again. Changes from both phases pass through accept(), which refuses
 * repeats and falling cursors, fills the replay and the subscribers' buffers and stores the
 * cursor. A running task carries the generation number it was started with; stop() raises the
 * current one, and the task leaves once the two differ. Nothing here is locked, so the shared
 * state must stay on one thread.
 */
#include "SyncCoordinator.h"

#include "SorvelStorage/Async/Detach.h"

#include <QPointer>
#include <QRegularExpression>
#include <limits>

namespace sorvel::api {
namespace {

// The form is checked first because toLongLong also accepts spaces around the digits: " 12" is no
// number here. Digits beyond 64 bits, such as 9223372036854775808, pass the form but fail the
// conversion and give nothing too.
std::optional<qint64> cursorNumber(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^[+-]?[0-9]+$"));
    if (!form.match(text).hasMatch()) return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return value;
}

} // namespace

SyncSubscription::SyncSubscription(std::shared_ptr<State> state, std::function<void()> onDrop)
    : m_state(std::move(state))
    , m_onDrop(std::move(onDrop)) {}

SyncSubscription::~SyncSubscription() {
    m_state->open = false;
    if (m_onDrop) m_onDrop();
}

QCoro::Task<std::optional<SyncChange>> SyncSubscription::next() {
    const std::shared_ptr<State> state = m_state;
    // The buffer is looked at again after each wake-up, since close() wakes the reader with
    // nothing in it. An end only stops the waiting: changes still buffered are handed out first.
    while (state->buffer.empty() && !state->ended) {
        state->arrived.reset();
        co_await state->arrived;
    }
    if (state->buffer.empty()) co_return std::nullopt;
    SyncChange change = std::move(state->buffer.front());
    state->buffer.pop_front();
    co_return change;
}

void SyncSubscription::close() {
    m_state->open = false;
    m_state->ended = true;
    // Closing throws away what waits, while the end of the coordinator leaves it readable.
    m_state->buffer.clear();
    m_state->arrived.set();
}

// Clears the coordinator's note of the stream when the task lets it go, however it leaves.
struct SyncCoordinator::OpenStreamMark {
    QPointer<SyncCoordinator> owner;
    SyncChangeStream* stream;
    ~OpenStreamMark() {
        // After a restart the next task may already have noted its own stream, so only a note of
        // this one is cleared.
        if (owner && owner->m_openStream == stream) owner->m_openStream = nullptr;
    }
};

std::chrono::milliseconds SyncCoordinator::defaultReconnectDelay(int attempt) {
    return std::chrono::seconds(3 * std::clamp(attempt, 1, 5));
}

bool SyncCoordinator::inOrder(const std::optional<QString>& current, const QString& incoming) {
    if (!current || current->isEmpty()) return true;
    const auto now = cursorNumber(*current);
    const auto next = cursorNumber(incoming);
    // Without two numbers there is nothing to compare, so the change passes and only the seen
    // cursors in accept() can stop a repeat. With numbers, after "10" both "9" and "10" are
    // refused and "11" passes.
    if (!now || !next) return true;
    return *next > *now;
}

SyncCoordinator::SyncCoordinator(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options)) {
    // With a capacity of 0 the trimming after each push would drop the very change just added. A
    // replay size of 0 is allowed and turns the replay off.
    m_options.subscriberBufferSize = std::max(1, m_options.subscriberBufferSize);
    m_options.replayBufferSize = std::max(0, m_options.replayBufferSize);
    if (!m_options.reconnectDelay) m_options.reconnectDelay = &SyncCoordinator::defaultReconnectDelay;
}

SyncCoordinator::~SyncCoordinator() {
    // QPointers to this object are not yet null while this body runs, so the raised generation is
    // what marks the task as cancelled here.
    ++m_generation;
    closeOpenStream();
    for (const auto& state : std::as_const(m_subscribers)) {
        state->ended = true;
        state->arrived.set();
    }
}

std::unique_ptr<SyncSubscription> SyncCoordinator::subscribe() {
    return subscribe(size_t(m_options.subscriberBufferSize));
}

std::unique_ptr<SyncSubscription> SyncCoordinator::subscribeWithoutLimit() {
    return subscribe(std::numeric_limits<size_t>::max());
}

std::unique_ptr<SyncSubscription> SyncCoordinator::subscribe(size_t capacity) {
    const QUuid id = QUuid::createUuid();
    auto state = std::make_shared<SyncSubscription::State>();
    state->capacity = capacity;
    for (const SyncChange& change : m_replay) {
        // Only the newest replayed changes stay: with the default sizes a full replay of 512
        // leaves a new subscriber the last 256.
        state->buffer.push_back(change);
        if (state->buffer.size() > state->capacity) state->buffer.pop_front();
    }
    if (!state->buffer.empty()) state->arrived.set();
    m_subscribers.insert(id, state);
    QPointer<SyncCoordinator> self(this);
    // The subscription may outlive the coordinator, so its removal goes through the QPointer and
    // does nothing once that is null.
    return std::make_unique<SyncSubscription>(state, [self, id] {
        if (self) self->m_subscribers.remove(id);
    });
}

void SyncCoordinator::start(const SyncSession& session) {
    // While a provider is still being asked m_session is empty, so a session given here replaces
    // that task.
    if (m_session == session && m_running) return;
    stop();
    m_session = session;
    m_cursor = m_options.cursorStore.load(session);
    m_running = true;
    async::detach(runTask(m_generation, false), QStringLiteral("синхронизация"), this);
}

void SyncCoordinator::start() {
    if (m_running || !m_options.sessionProvider) return;
    // No new generation is needed: m_running is false only before the first start or after a
    // stop(), which has already raised it.
    m_running = true;
    async::detach(runTask(m_generation, true), QStringLiteral("синхронизация"), this);
}

void SyncCoordinator::closeOpenStream() {
    if (SyncChangeStream* stream = std::exchange(m_openStream, nullptr)) stream->close();
}

void SyncCoordinator::stop() {
    ++m_generation;
    closeOpenStream();
    m_running = false;
    m_session.reset();
    m_cursor.reset();
    // Replay and seen cursors belong to the session that ends; kept, they would hand its changes
    // to later subscribers and refuse equal cursors of the next session. Subscribers and their
    // buffers stay across a stop.
    m_replay.clear();
    m_seen.clear();
    m_seenOrder.clear();
}

void SyncCoordinator::accept(const SyncChange& change) {
    if (m_seen.contains(change.cursor) || !inOrder(m_cursor, change.cursor)) return;
    // The set answers lookups and the deque keeps the age of the same cursors, so both change
    // together. With 512 noted, the next one pushes out the oldest.
    if (int(m_seenOrder.size()) >= seenWindow) {
        m_seen.remove(m_seenOrder.front());
        m_seenOrder.pop_front();
    }
    m_seen.insert(change.cursor);
    m_seenOrder.push_back(change.cursor);
    if (m_options.replayBufferSize > 0) {
        m_replay.push_back(change);
        while (int(m_replay.size()) > m_options.replayBufferSize)
            m_replay.pop_front();
    }
    m_cursor = change.cursor;
    for (auto it = m_subscribers.begin(); it != m_subscribers.end();) {
        const auto& state = it.value();
        // A reader that closed but still holds its subscription is removed at the next change; the
        // removal when it is dropped then finds no such id.
        if (!state->open) {
            it = m_subscribers.erase(it);
            continue;
        }
        state->buffer.push_back(change);
        if (state->buffer.size() > state->capacity) state->buffer.pop_front();
        state->arrived.set();
        ++it;
    }
    // The stored cursor moves once the change is in the buffers, not when a subscriber reads it.
    // Without a session there is no key to store it under.
    if (m_session) m_options.cursorStore.store(*m_session, change.cursor);
}

QCoro::Task<> SyncCoordinator::runTask(quint64 generation, bool resolve) {
    QPointer<SyncCoordinator> self(this);
    if (resolve) {
        auto resolving = resolveSession(generation);
        const bool resolved = co_await resolving;
        // The coordinator may have been destroyed during the wait, and loop() is a member call, so
        // self is checked first.
        if (!self || !resolved) co_return;
    }
    auto looping = loop(generation);
    co_await looping;
}

QCoro::Task<bool> SyncCoordinator::resolveSession(quint64 generation) {
    QPointer<SyncCoordinator> self(this);
    // Copies in the coroutine's frame stay valid while a call is pending, even if the coordinator
    // and its options go meanwhile.
    const Sleep sleep = m_options.sleep;
    const auto delay = m_options.reconnectDelay;
    const SessionProvider provider = m_options.sessionProvider;
    int attempt = 0;
    while (true) {
        if (!self || self->cancelled(generation)) co_return false;
        try {
            auto asking = provider();
            const SyncSession session = co_await asking;
            if (!self || self->cancelled(generation)) co_return false;
            self->m_session = session;
            self->m_cursor = self->m_options.cursorStore.load(session);
            co_return true;
        } catch (...) {
        }
        // A provider that throws is asked again after a growing delay, with no limit on attempts,
        // until the task is cancelled or a wait fails.
        ++attempt;
        try {
            auto waiting = sleep(delay(attempt));
            co_await waiting;
        } catch (...) {
            co_return false;
        }
    }
}

QCoro::Task<> SyncCoordinator::loop(quint64 generation) {
    QPointer<SyncCoordinator> self(this);
    const std::shared_ptr<const SyncBackendAPI> backend = m_options.backend;
    const Sleep sleep = m_options.sleep;
    const auto delay = m_options.reconnectDelay;
    const int limit = m_options.backfillLimit;
    int failures = 0;
    while (self && !self->cancelled(generation)) {
        bool endedNormally = false;
        try {
            // Backfill: pages until one brings nothing new or says there is no more.
            while (true) {
                if (!self || self->cancelled(generation)) co_return;
                // The cursor moves only through accept(); the page's own cursor is not used. If
                // every change of a page is refused, it still equals the one sent, and paging
                // stops even with hasMore set, since the same request would repeat forever.
                const std::optional<QString> sent = self->m_cursor;
                auto paging = backend->backfill(sent, limit);
                const SyncPage page = co_await paging;
                if (!self || self->cancelled(generation)) co_return;
                for (const SyncChange& change : page.changes)
                    self->accept(change);
                if (!(page.hasMore && self->m_cursor != sent)) break;
            }
            ++self->m_backfillCycleCount;
            ++self->m_openedStreamCount;
            SyncChangeStream stream = backend->subscribe(self->m_cursor);
            self->m_openStream = &stream;
            // Declared after the stream and so destroyed before it, which keeps m_openStream from
            // pointing at a stream that is gone.
            const OpenStreamMark mark{self, &stream};
            while (true) {
                auto reading = stream.next();
                const std::optional<SyncChange> change = co_await reading;
                // Checked before the end of the stream, because stop() closes the stream and that
                // end must not lead to another round.
                if (!self || self->cancelled(generation)) co_return;
                if (!change) break;
                self->accept(*change);
            }
            endedNormally = true;
        } catch (...) {
        }
        if (!self || self->cancelled(generation)) co_return;
        // Only a stream that ended by itself resets the count; one that delivered changes and then
        // failed still adds to it. By default failures in a row wait 3, 6, 9 seconds and so on,
        // and delay(0) is raised to one step, 3 seconds.
        if (endedNormally)
            failures = 0;
        else
            ++failures;
        // A wait that fails (cancelled) ends the task.
        try {
            auto waiting = sleep(endedNormally ? delay(0) : delay(failures));
            co_await waiting;
        } catch (...) {
            co_return;
        }
    }
}

} // namespace sorvel::api

/*
 * Helpers that let tests run API coroutines synchronously and inspect what those coroutines
 * report. A recorder hands out diagnostics clients that append to one shared, locked log, which
 * the test reads back as a copy. A scripted refresh handler counts its calls and reports through
 * whichever client it was given. The await overloads drive a task on the calling thread, and
 * apiFailure builds on them to turn a thrown APIError into a value.
 */
#pragma once

#include "SorvelAPI/APIError.h"
#include "SorvelAPI/AuthRefreshHandler.h"
#include "SorvelDiagnostics/DiagnosticsClient.h"
#include "support/EventLoop.h"
#include "support/RunTask.h"

#include <QCoreApplication>
#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <qcoro/qcorotask.h>
#include <stdexcept>

// Readable values in assertion messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace sorvel::api::test {

struct RecordedEvent {
    diagnostics::DiagnosticsLogLevel level;
    QString category;
    QString message;
    diagnostics::DiagnosticsMetadata metadata;
};

// A diagnostics client that keeps every event, from any thread.
class RecordingDiagnostics {
public:
    [[nodiscard]] diagnostics::DiagnosticsClient client() const {
        // The lambda holds its own reference to the shared state, so a client may outlive the
        // recorder it came from.
        return {[state = m_state](diagnostics::DiagnosticsLogLevel level, const QString& category,
                                  const QString& message, const diagnostics::DiagnosticsMetadata& metadata) {
            const std::lock_guard lock(state->mutex);
            state->events.append({level, category, message, metadata});
        }};
    }
    // Returns a copy made under the lock, so callers can iterate it while other threads go on
    // recording.
    [[nodiscard]] QList<RecordedEvent> events() const {
        const std::lock_guard lock(m_state->mutex);
        return m_state->events;
    }
    [[nodiscard]] QStringList categories() const {
        QStringList out;
        for (const RecordedEvent& event : events())
            out.append(event.category);
        return out;
    }

private:
    struct State {
        std::mutex mutex;
        QList<RecordedEvent> events;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// Stands in for the sign-in service: counts calls, answers from a script, and journals like it.
class ScriptedRefreshHandler final : public AuthRefreshHandler {
public:
    ScriptedRefreshHandler(std::function<QString()> script, diagnostics::DiagnosticsClient diagnostics)
        : m_script(std::move(script))
        , m_diagnostics(std::move(diagnostics)) {}

    QCoro::Task<QString> refreshAfterUnauthorized() override {
        // Counted before the script runs: if the script throws, the call still counts and the
        // journal has a start without a success.
        ++m_calls;
        m_diagnostics.info(QStringLiteral("auth.refresh.started"), QStringLiteral("Refresh started."));
        QString token = m_script();
        m_diagnostics.info(QStringLiteral("auth.refresh.succeeded"), QStringLiteral("Refresh succeeded."));
        co_return token;
    }

    [[nodiscard]] int calls() const { return m_calls; }

private:
    std::function<QString()> m_script;
    diagnostics::DiagnosticsClient m_diagnostics;
    // Atomic so that a test can read the count while a refresh runs on another thread.
    std::atomic<int> m_calls = 0;
};

using sorvel::test::capture;
using sorvel::test::Outcome;

// Runs the task to its end on this thread's event loop; its failure is rethrown.
template <typename T>
T await(QCoro::Task<T> task, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    return sorvel::test::runTask(std::move(task), timeout);
}

inline void await(QCoro::Task<> task, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    sorvel::test::runTask(std::move(task), timeout);
}

// The APIError the task fails with; nothing when it succeeds.
template <typename T>
std::optional<APIError> apiFailure(QCoro::Task<T> task) {
    // Only APIError becomes a value. Any other exception passes through to the caller, so an empty
    // result means the task succeeded.
    try {
        (void)await(std::move(task));
    } catch (const APIError& error) {
        return error;
    }
    return std::nullopt;
}

} // namespace sorvel::api::test

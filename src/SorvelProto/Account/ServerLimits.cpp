/*
 * Polls the server for usage and passes the result to Limits. start detaches a coroutine that
 * waits, checks that its session number is still current, launches refresh and waits again. stop
 * doesn't cancel the wait but changes the number, so the loop ends when it wakes. refresh also
 * works on its own, and a success there marks the account as online.
 */
#include "ServerLimits.h"

#include "AccountServices.h"
#include "AuthState.h"
#include "Journal/Trace.h"
#include "SorvelAPI/ServerDate.h"
#include "SorvelStorage/Async/Detach.h"

#include <algorithm>
#include <cmath>

namespace sorvel::proto::ServerLimits {
namespace {

using sorvel::json::field;
using sorvel::json::optionalField;

// The one poll record, shared by start, stop, setClock and the running loop.
struct PollState {
    bool started = false;
    // Which session's poll may still fire: a poll of an ended session finds it changed and ends.
    quint64 session = 0;
    std::optional<Clock> clock;
};

PollState& state() {
    static PollState poll;
    return poll;
}

double usedShare(const WindowDTO& window) {
    // Avoids dividing by zero: a window without a positive limit counts as unused. Below, 120 used
    // of 100 is clamped to 1.
    if (window.limit <= 0) return 0;
    return std::clamp(window.used / window.limit, 0.0, 1.0);
}

std::optional<QDateTime> resetTime(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    return api::ServerDate::parse(*text);
}

QString percent(double share) {
    // Cuts instead of rounding, so 0.999 is journalled as 99 and not as a full 100.
    return QString::number(static_cast<qint64>(std::trunc(share * 100)));
}

// Clock and number are taken by value because the coroutine outlives the call that started it.
QCoro::Task<> pollWhileInSession(Clock clock, quint64 session) {
    for (;;) {
        auto pause = clock.sleep(pollInterval);
        co_await pause;
        // Checked after the wait, since the session may have ended or been replaced meanwhile.
        if (state().session != session) co_return;
        // Detached, so a slow request doesn't delay the next wait.
        async::detach(refresh(), QStringLiteral("лимиты: обновление"));
    }
}

api::APIEndpoint<DTO> endpoint() {
    return api::APIEndpoint<DTO>(api::HTTPMethod::get, QStringLiteral("/api/limits"), {}, {}, std::nullopt,
                                 api::APIAuthRequirement::bearer(true), std::nullopt);
}

} // namespace

void from_json(const nlohmann::json& j, WindowDTO& value) {
    value.limit = field<double>(j, "limit");
    value.used = field<double>(j, "used");
    value.resetsAt = optionalField<QString>(j, "resets_at");
}

void from_json(const nlohmann::json& j, DTO& value) {
    value.plan = field<QString>(j, "plan");
    value.session = field<WindowDTO>(j, "session");
    value.weekly = field<WindowDTO>(j, "weekly");
}

Limits::ServerWindows windows(const DTO& report) {
    return {usedShare(report.session), resetTime(report.session.resetsAt), usedShare(report.weekly),
            resetTime(report.weekly.resetsAt)};
}

QString journalLine(const DTO& report, const Limits::ServerWindows& windows) {
    return QStringLiteral("лимиты: сервер отдал ") + report.plan + QStringLiteral(", сессия ") +
           percent(windows.sessionUsedShare) + QStringLiteral("%, неделя ") + percent(windows.weekUsedShare) +
           QStringLiteral("%");
}

void start() {
    PollState& poll = state();
    if (poll.started) return;
    poll.started = true;
    // Each start takes a new number. From 0, start gives 1, stop 2 and the next start 3, so a loop
    // still waiting with 1 finds 3 and ends, and two loops don't go on polling side by side.
    async::detach(pollWhileInSession(poll.clock.value_or(Clock::monotonic()), ++poll.session),
                  QStringLiteral("лимиты: опрос"));
}

void stop() {
    PollState& poll = state();
    if (!poll.started) return;
    poll.started = false;
    // Without this step the waiting loop would still find its own number and go on after the stop.
    ++poll.session;
}

bool isStarted() {
    return state().started;
}

void setClock(Clock clock) {
    // A loop already running keeps its own copy of the earlier clock.
    state().clock = std::move(clock);
}

QCoro::Task<> refresh() {
    if (AuthState::shared().localOnly()) co_return;
    std::optional<DTO> report;
    try {
        const api::APIClient client = AccountServices::current().client();
        auto asking = client.send(endpoint());
        report = co_await asking;
    } catch (...) {
        // A failed request or an unreadable report leaves the last known windows and the online
        // mark as they were.
        co_return;
    }
    const Limits::ServerWindows values = windows(*report);
    Limits::shared().setServer(values);
    // An answer from the server: the account works online again.
    AuthState::shared().setOnline(true);
    Trace::write(Trace::Kind::state, journalLine(*report, values));
}

} // namespace sorvel::proto::ServerLimits

#pragma once

#include "Limits.h"
#include "SorvelStorage/Clock.h"

#include <QCoro/QCoroTask>
#include <nlohmann/json.hpp>

namespace sorvel::proto {

// Keeps Limits.shared().server current from the server's "/api/limits" report: on a repeating
// 300-second wait that runs while the account session works (started on its entry into the
// working phase, ended when it leaves it), and whenever another part asks. Main thread.
namespace ServerLimits {

inline constexpr std::chrono::seconds pollInterval{300};

struct WindowDTO {
    double limit = 0;
    double used = 0;
    std::optional<QString> resetsAt;
};

struct DTO {
    QString plan;
    WindowDTO session;
    WindowDTO weekly;
};

void from_json(const nlohmann::json& j, WindowDTO& value);
void from_json(const nlohmann::json& j, DTO& value);

// Starts the session's repeating poll unless it runs; the first poll comes one interval later.
void start();
// Ends the session's poll: a wait under way ends without polling.
void stop();
[[nodiscard]] bool isStarted();
// One poll; never fails towards the caller.
QCoro::Task<> refresh();

// The windows of one report: shares within 0 and 1, reset times read strictly.
Limits::ServerWindows windows(const DTO& report);
QString journalLine(const DTO& report, const Limits::ServerWindows& windows);

// The clock the poll waits on (tests only); taken by the next start().
void setClock(Clock clock);

} // namespace ServerLimits
} // namespace sorvel::proto

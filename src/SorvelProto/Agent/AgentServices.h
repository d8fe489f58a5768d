#pragma once

#include "Services/CallLog.h"
#include "SorvelAPI/APIClient.h"

#include <QDateTime>
#include <chrono>
#include <functional>

namespace sorvel::proto {

// What the assistant's turn and tools take from the rest of the application. The live value reads
// Backend, the wall clock, a monotonic clock, the call application's streams and its log; tests
// replace members.
struct AgentServices {
    std::function<api::APIClient()> client;
    // Wall time for "now", the day rules and the cards: the shared calendar's clock.
    std::function<QDateTime()> now;
    // A monotonic reading for the turn's time budget; never wall time.
    std::function<std::chrono::milliseconds()> monotonic;
    // Multiplies the server time-outs (180, 90 and 60 s); tests shorten them.
    double timeoutScale = 1;
    // Whether the conference application uses audio now, and the meetings of its log.
    std::function<bool()> callBusy;
    std::function<QList<CallLog::Meeting>()> callMeetings;

    static AgentServices live();
    static AgentServices& current();
};

} // namespace sorvel::proto

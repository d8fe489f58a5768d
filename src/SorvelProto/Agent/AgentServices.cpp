/*
 * Connects the assistant's services to the application's real client, clocks and call sources, and
 * holds the one instance that its readers share.
 */
#include "Agent/AgentServices.h"

#include "Services/CallApps.h"
#include "Design/Cal.h"
#include "Recording/RecordingHooks.h"
#include "Services/BackendClient.h"

namespace sorvel::proto {

AgentServices AgentServices::live() {
    AgentServices services;
    services.client = [] { return Backend::client(); };
    services.now = [] { return Cal::clock()(); };
    services.monotonic = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    };
    // Both answer "no call" while call detection has not filled its hook.
    services.callBusy = [] {
        // The hook is looked up on each call, so one installed later takes effect, and an empty
        // one is not invoked, which would throw.
        const auto& busy = RecordingHooks::shared().audioProcessBusy;
        return busy && busy(CallApps::telemost);
    };
    services.callMeetings = [] { return CallLog::meetings(); };
    return services;
}

AgentServices& AgentServices::current() {
    // Built on first use; changes made through the reference are seen by later readers.
    static AgentServices services = live();
    return services;
}

} // namespace sorvel::proto

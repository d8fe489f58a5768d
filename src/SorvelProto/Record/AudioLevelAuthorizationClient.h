#pragma once

#include <functional>

namespace sorvel::proto {

// Whether the meter may listen to the microphone. The desktop asks no permission for it: the
// live client answers authorized, and whether the sound server lets the meter in is the engine's
// question. Tests give other answers.
struct AudioLevelAuthorizationClient {
    enum class Status { notDetermined, restricted, denied, authorized };

    std::function<Status()> status;
    // Asks the user; the answer may come on any thread.
    std::function<void(std::function<void(bool granted)> answer)> request;

    static AudioLevelAuthorizationClient live();
};

} // namespace sorvel::proto

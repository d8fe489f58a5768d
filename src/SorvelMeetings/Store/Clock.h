#pragma once

#include <QCoro/QCoroTask>
#include <chrono>
#include <functional>
#include <stop_token>

namespace sorvel::store {

// The time source of a feature's effects. `sleep` answers true when the time passed and false
// when the stop token was triggered first; an effect then ends without sending anything.
struct Clock {
    // Time since an arbitrary origin, counting while the computer sleeps.
    std::function<std::chrono::milliseconds()> now;
    std::function<QCoro::Task<bool>(std::chrono::milliseconds, std::stop_token)> sleep;

    static Clock live();
};

} // namespace sorvel::store

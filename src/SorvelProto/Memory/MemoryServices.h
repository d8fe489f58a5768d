#pragma once

#include "SorvelAPI/APIClient.h"
#include "SorvelStorage/Clock.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

namespace sorvel::proto {

// What the memory bank and list take from the rest of the application. The live value reads
// Backend, the continuous clock and the window's save panel; tests replace members.
struct MemoryServices {
    std::function<api::APIClient()> client;
    // The 10 s queue polling waits on it.
    Clock clock;
    // A save panel with the proposed name and title; the chosen path, or nothing when cancelled.
    std::function<QCoro::Task<std::optional<QString>>(QString proposedName, QString title)> chooseSaveFile;
    // Who is signed in, as the server names the account (its user id from "/auth/me"): the key
    // the saved source links are kept under. Nothing when it cannot be learnt now.
    std::function<QCoro::Task<std::optional<QString>>()> account;

    static MemoryServices live();
    static MemoryServices& current();
};

} // namespace sorvel::proto

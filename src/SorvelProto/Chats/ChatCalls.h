#pragma once

#include "Account/AuthState.h"
#include "ChatState.h"
#include "Memory/MemoryServices.h"
#include "SorvelAPI/APIClientChatBackend.h"

#include <QPointer>

// What the chat state's calls to the server share.
namespace sorvel::proto::ChatCalls {

// Counts a task in flight for as long as it lives.
struct Running {
    QPointer<ChatState> state;
    int& counter;
    Running(int& counter, ChatState* owner)
        : state(owner)
        , counter(counter) {
        ++counter;
    }
    ~Running() {
        if (state) --counter;
    }
};

inline api::APIClientChatBackend backend() {
    return api::APIClientChatBackend(MemoryServices::current().client());
}

inline bool signedIn() {
    const AuthState& auth = AuthState::shared();
    return auth.phase().kind == AppPhase::Case::working && !auth.localOnly();
}

} // namespace sorvel::proto::ChatCalls

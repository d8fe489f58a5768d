#pragma once

#include "Services/LocalSessionTokenStore.h"
#include "SorvelAPI/APIClient.h"
#include "SorvelAPI/APIClientChatBackend.h"
#include "SorvelAPI/AuthService.h"
#include "SorvelAPI/InMemoryAccessTokenStore.h"

#include <QCoro/QCoroTask>
#include <QUrl>
#include <memory>

namespace sorvel::proto::Backend {

// The composition root of the server client; each value is made once, on first use, from any
// thread, and shared for the life of the process.

// The server base address of Info.json. Read only after the launch check passed: a failure here
// stops the process.
const QUrl& baseURL();
const std::shared_ptr<api::InMemoryAccessTokenStore>& accessTokens();
// "Auth/session-token" in the running flavour's data folder, remembering on.
const std::shared_ptr<LocalSessionTokenStore>& refreshTokens();
// Tells the account state when a refresh ended the session for good, or renewed it.
const std::shared_ptr<api::AuthSessionInvalidationCenter>& sessionInvalidationCenter();
const api::AuthService& auth();
// Every authenticated request of the application goes through this client.
const api::APIClient& client();
// The chat family over that client; the memory chat reaches the server's chats through it.
const api::APIClientChatBackend& chat();

// Whether the session file holds a token; the read runs on a pool thread, never the main one.
QCoro::Task<bool> hasStoredSessionOffMain();

// The stop message of a base address that fails to resolve.
QString baseURLPreconditionMessage(const QString& failureName);

} // namespace sorvel::proto::Backend

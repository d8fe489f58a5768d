#pragma once

#include "../Account/AccountTestSupport.h"
#include "DevServerProcess.h"

#include <gtest/gtest.h>

namespace sorvel::test {

// Registers the address on the development server with the code it "mails", then signs in
// through the account state, which then works. Use under ASSERT_NO_FATAL_FAILURE.
inline void signUpAndInOnDevServer(AccountWiring& wiring, DevServerProcess& server, const QString& email,
                                   const QString& password = QStringLiteral("long-enough-2")) {
    const auto accepted = api::test::await(wiring.auth.registerAccount(email, password, true));
    api::test::await(
        wiring.auth.verifyEmail(accepted.verificationHandle, server.waitForCode(email, QStringLiteral("sign-up"))));
    proto::AuthState& state = proto::AuthState::shared();
    state.setEmail(email);
    state.setPassword(password);
    state.signIn(true, true);
    ASSERT_TRUE(waitUntil([&] { return !state.busy() && state.phase() == proto::AppPhase::working(); }))
        << server.console().toStdString();
}

} // namespace sorvel::test

#pragma once

#include "../Account/AccountTestSupport.h"
#include "Account/ServerLimits.h"
#include "DevServerProcess.h"
#include "support/ManualClock.h"

namespace sorvel::test {

// A test home and the real server binary on a free port, its data folder inside the home.
class DevServerTest : public HomeTest {
protected:
    void SetUp() override {
        server.start();
        proto::ServerLimits::setClock(manual.clock());
    }
    void TearDown() override { putBackTheAccountState(); }

    // A new account on the server, registered with the code it "mails" and signed in through the
    // wiring's own session.
    void signUpThrough(AccountWiring& wiring, const QString& email) {
        const QString password = QStringLiteral("long-enough-7");
        const auto accepted = api::test::await(wiring.auth.registerAccount(email, password, true));
        api::test::await(
            wiring.auth.verifyEmail(accepted.verificationHandle, server.waitForCode(email, QStringLiteral("sign-up"))));
        api::test::await(wiring.auth.login(email, password));
    }

    QString dataDirectory = home.path() + QStringLiteral("/dev-server");
    DevServerProcess server{dataDirectory};
    ManualClock manual;
};

} // namespace sorvel::test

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

    QString dataDirectory = home.path() + QStringLiteral("/dev-server");
    DevServerProcess server{dataDirectory};
    ManualClock manual;
};

} // namespace sorvel::test

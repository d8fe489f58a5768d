#pragma once

// For tests of the application's window in-process: a later start whose launch splash has played
// on a desktop that grants everything, so neither the splash nor the permission screen lies over
// the window.

#include "Launch/LaunchIntro.h"
#include "Launch/StartupPermissions.h"

namespace sorvel::test {

inline void passLaunch() {
    using proto::AppPermission;
    using proto::AppPermissionStatus;
    proto::LaunchIntro::shared().finish();
    proto::StartupPermissions::shared().setClient(
        {[](AppPermission) { return AppPermissionStatus::authorized; },
         [](AppPermission) -> QCoro::Task<AppPermissionStatus> { co_return AppPermissionStatus::authorized; },
         [](AppPermission) {}, [] {}});
}

} // namespace sorvel::test

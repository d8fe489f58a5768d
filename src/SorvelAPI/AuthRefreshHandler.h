#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

namespace sorvel::api {

// Renews the session after a 401 and gives the new access token. The live one joins concurrent
// callers to one refresh in flight.
class AuthRefreshHandler {
public:
    virtual ~AuthRefreshHandler() = default;
    virtual QCoro::Task<QString> refreshAfterUnauthorized() = 0;
};

} // namespace sorvel::api

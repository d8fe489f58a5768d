#pragma once

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

namespace sorvel::api {

// The source of the current bearer token.
class AccessTokenProvider {
public:
    virtual ~AccessTokenProvider() = default;
    // May fail; its failure reaches the caller of the request unchanged.
    virtual QCoro::Task<std::optional<QString>> accessToken() = 0;
};

} // namespace sorvel::api

#pragma once

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

namespace sorvel::api {

class AccessTokenWriter {
public:
    virtual ~AccessTokenWriter() = default;
    // Never fails; nothing clears the token.
    virtual QCoro::Task<> setAccessToken(std::optional<QString> token) = 0;
};

} // namespace sorvel::api

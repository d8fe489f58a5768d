#pragma once

#include <QString>
#include <optional>

namespace sorvel::api {

struct SSEEvent {
    std::optional<QString> id;
    std::optional<QString> event;
    // The block's "data" values joined by line feeds.
    QString data;
    std::optional<qint64> retryMilliseconds;

    friend bool operator==(const SSEEvent&, const SSEEvent&) = default;
};

} // namespace sorvel::api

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
    // False when the bytes of a data line were not well-formed UTF-8: data then holds
    // replacement characters in their place.
    bool dataIsUTF8 = true;

    friend bool operator==(const SSEEvent&, const SSEEvent&) = default;
};

} // namespace sorvel::api

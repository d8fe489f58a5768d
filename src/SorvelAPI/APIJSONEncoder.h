#pragma once

#include <QByteArray>
#include <nlohmann/json.hpp>

namespace sorvel::api {

// Compact JSON with the keys each record writes for itself, in its own order.
class APIJSONEncoder {
public:
    // ForeignError (domain "nlohmann.json") when the value cannot be written, e.g. invalid UTF-8.
    template <typename T>
    QByteArray encode(const T& value) const {
        return dump(nlohmann::json(value));
    }

    static QByteArray dump(const nlohmann::json& json);
};

} // namespace sorvel::api

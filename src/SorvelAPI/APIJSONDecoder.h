#pragma once

#include "APIDecodable.h"

#include <QByteArray>

namespace sorvel::api {

// Reads one response body: the bytes must be one JSON document (any top-level value), then the
// type's APIDecodable reading applies. Every failure is a DecodingError.
class APIJSONDecoder {
public:
    template <typename T>
    T decode(const QByteArray& bytes) const {
        const nlohmann::json document = parse(bytes);
        try {
            return APIDecodable<T>::decode(document);
        } catch (const DecodingError&) {
            throw;
        } catch (const nlohmann::json::exception& error) {
            throw DecodingError(DecodingError::Kind::typeMismatch, {}, QString::fromUtf8(error.what()));
        }
    }

    // DecodingError (dataCorrupted) when the bytes are not JSON.
    static nlohmann::json parse(const QByteArray& bytes);
};

} // namespace sorvel::api

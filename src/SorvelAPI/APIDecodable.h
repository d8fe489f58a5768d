#pragma once

#include "APIResponses.h"
#include "SorvelStorage/DecodingError.h"
#include "SorvelStorage/JsonCodec.h"

#include <nlohmann/json.hpp>

namespace sorvel::api {

// How a response type is read from a parsed JSON document.
//
// A family declares a response record by giving it an nlohmann from_json found by argument-
// dependent lookup, written with sorvel::json::field / optionalField so that a missing key is
// keyNotFound, null is valueNotFound and a value of another JSON type is typeMismatch; extra keys
// are ignored. Only a type whose top-level reading differs from its from_json specialises this.
template <typename T>
struct APIDecodable {
    static T decode(const nlohmann::json& json) { return json.get<T>(); }
};

template <>
struct APIDecodable<EmptyResponse> {
    static EmptyResponse decode(const nlohmann::json&) { return {}; }
};

// Through a JSON decoder the bytes are one base64 text, as Foundation encodes data.
template <>
struct APIDecodable<BinaryResponse> {
    static BinaryResponse decode(const nlohmann::json& json);
};

template <typename T>
struct APIDecodable<std::optional<T>> {
    static std::optional<T> decode(const nlohmann::json& json) {
        if (json.is_null()) return std::nullopt;
        return APIDecodable<T>::decode(json);
    }
};

} // namespace sorvel::api

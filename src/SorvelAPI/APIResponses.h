#pragma once

#include <QByteArray>
#include <optional>
#include <type_traits>

namespace sorvel::api {

// The answer of a call that returns nothing worth reading; any JSON document is accepted.
struct EmptyResponse {
    friend bool operator==(const EmptyResponse&, const EmptyResponse&) = default;
};

// The raw body bytes, never parsed by the client.
struct BinaryResponse {
    QByteArray data;

    friend bool operator==(const BinaryResponse&, const BinaryResponse&) = default;
};

// Marks response types that may be absent: an empty body or JSON null gives nilValue().
template <typename T>
struct OptionalAPIResponse : std::false_type {};

template <typename T>
struct OptionalAPIResponse<std::optional<T>> : std::true_type {
    static std::optional<T> nilValue() { return std::nullopt; }
};

template <typename T>
inline constexpr bool isOptionalAPIResponse = OptionalAPIResponse<T>::value;

} // namespace sorvel::api

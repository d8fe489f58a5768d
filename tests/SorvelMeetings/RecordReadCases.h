#pragma once

#include "SorvelStorage/DecodingError.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace sorvel::test {

// One JSON text and what reading it as T gives: the value, or a DecodingError.
template <typename T>
struct ReadCase {
    const char* name;
    const char* text;
    std::optional<T> expected;
};

template <typename T>
void expectReads(const std::vector<ReadCase<T>>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const nlohmann::json document = nlohmann::json::parse(c.text);
        if (c.expected) {
            EXPECT_EQ(document.get<T>(), *c.expected);
        } else {
            EXPECT_THROW(document.get<T>(), sorvel::DecodingError);
        }
    }
}

template <typename T>
std::string encoded(const T& value) {
    return nlohmann::json(value).dump();
}

inline std::set<std::string> keysOf(const nlohmann::json& object) {
    std::set<std::string> keys;
    for (const auto& item : object.items())
        keys.insert(item.key());
    return keys;
}

// Written and read back, the value is the same.
template <typename T>
void expectRoundTrip(const T& value) {
    EXPECT_EQ(nlohmann::json::parse(encoded(value)).template get<T>(), value) << encoded(value);
}

} // namespace sorvel::test

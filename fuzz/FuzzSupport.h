#pragma once

// What every fuzz target shares: the entry point libFuzzer (or the corpus driver) calls, the
// input as Qt bytes and text, and a check that ends the run loudly when a property fails.

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace sorvel::fuzz {

inline QByteArray bytes(const std::uint8_t* data, std::size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// A property every input must keep; a failure aborts, so the fuzzer keeps the input.
[[noreturn]] inline void fail(const char* property) {
    std::fprintf(stderr, "property failed: %s\n", property);
    std::abort();
}
inline void require(bool holds, const char* property) {
    if (!holds) fail(property);
}

// What read() gives, or nothing when it refuses the input with the reader's own error type. Any
// other exception escapes, which ends the run: an error of the wrong type is a finding too.
template <typename Error, typename Read>
auto readOrNothing(Read read) -> std::optional<decltype(read())> {
    try {
        return read();
    } catch (const Error&) {
        return std::nullopt;
    }
}

// What read() gives from input the system wrote itself, which it must always read.
template <typename Error, typename Read>
auto mustRead(Read read, const char* property) -> decltype(read()) {
    try {
        return read();
    } catch (const Error&) {
        fail(property);
    }
}

} // namespace sorvel::fuzz

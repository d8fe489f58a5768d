#pragma once

// The property every JSON record of the system keeps: read from any document it may only fail
// with DecodingError, and what it reads, having passed the reading rules, reads back equal from
// its own encoding (or, for a record it never writes, reads the same again).

#include "FuzzSupport.h"
#include "SorvelStorage/DecodingError.h"
#include "SorvelStorage/JsonCodec.h"

#include <concepts>
#include <nlohmann/json.hpp>

namespace sorvel::fuzz {

template <typename Record>
void readsBack(const nlohmann::json& document, const char* decodes, const char* survives) {
    const auto record = readOrNothing<DecodingError>([&] { return document.get<Record>(); });
    if (!record) return;
    const nlohmann::json written = *record;
    const auto reread = mustRead<DecodingError>([&] { return written.get<Record>(); }, decodes);
    require(reread == *record, survives);
}

// For a record the system only reads: from any document it may only fail with DecodingError, and
// reading the same document again gives the same record.
template <typename Record>
void readsOnly(const nlohmann::json& document, const char* same) {
    const auto record = readOrNothing<DecodingError>([&] { return document.get<Record>(); });
    if constexpr (std::equality_comparable<Record>) {
        if (record) require(document.get<Record>() == *record, same);
    }
}

// readsOnly for each of the records, over the JSON document of the input's bytes.
template <typename... Records>
void readEachOnly(const QByteArray& bytes, const char* same) {
    const auto document = json::tryParse(bytes);
    if (!document) return;
    (readsOnly<Records>(*document, same), ...);
}

} // namespace sorvel::fuzz

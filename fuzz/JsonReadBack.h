#pragma once

// The property every JSON record of the system keeps: read from any document it may only fail
// with DecodingError, and what it reads, having passed the reading rules, reads back equal from
// its own encoding.

#include "FuzzSupport.h"
#include "SorvelStorage/DecodingError.h"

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

} // namespace sorvel::fuzz

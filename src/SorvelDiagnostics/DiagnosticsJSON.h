#pragma once

#include <QByteArray>
#include <nlohmann/json.hpp>

namespace sorvel::diagnostics {

// Compact JSON as the diagnostics files carry it: raw UTF-8, standard escapes, and "/" written as
// "\/" (nlohmann does not escape it).
QByteArray encodeDiagnosticsJSON(const nlohmann::ordered_json& value);

} // namespace sorvel::diagnostics

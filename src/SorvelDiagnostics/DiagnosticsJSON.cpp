#include "DiagnosticsJSON.h"

namespace sorvel::diagnostics {

QByteArray encodeDiagnosticsJSON(const nlohmann::ordered_json& value) {
    const std::string compact = value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    QByteArray out;
    out.reserve(qsizetype(compact.size()) + 16);
    // In compact JSON a "/" can only stand inside a string.
    for (const char c : compact) {
        if (c == '/')
            out.append("\\/", 2);
        else
            out.append(c);
    }
    return out;
}

} // namespace sorvel::diagnostics

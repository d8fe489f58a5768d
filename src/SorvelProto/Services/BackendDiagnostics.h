#pragma once

#include "SorvelDiagnostics/DiagnosticsClient.h"

namespace sorvel::proto::Backend {

inline constexpr quint64 diagnosticsMaxFileSizeBytes = 10'485'760;
inline constexpr int diagnosticsRetainedFileCount = 5;

// The application's one diagnostics client, made on first use: the live client over
// "proto.jsonl" in the running flavour's logs folder, mirrored into the action journal.
const diagnostics::DiagnosticsClient& diagnostics();

} // namespace sorvel::proto::Backend

#pragma once

#include <QString>
#include <optional>

namespace sorvel::proto::TranscriptionHelperLocation {

// The worker the application ships: libexec/sorvel/SorvelTranscriptionWorker in the install (or
// build) tree, when it is a file this user may run.
std::optional<QString> bundledURL();

} // namespace sorvel::proto::TranscriptionHelperLocation

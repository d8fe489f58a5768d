#pragma once

#include <QString>
#include <optional>

namespace sorvel::recorder::AudioFileDuration {

// Seconds of a file's first audio stream; nothing when it cannot be opened or has none. The
// container's figure is trusted only when it states one; otherwise (a fragmented file whose
// writer was killed) the packets are walked.
std::optional<double> seconds(const QString& path);

} // namespace sorvel::recorder::AudioFileDuration

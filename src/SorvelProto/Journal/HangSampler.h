#pragma once

#include <QString>
#include <optional>

namespace sorvel::proto::HangSampler {

// Remembers the calling thread as the main thread and installs the sampling signal handler.
void install();
// Samples the main thread's stack about 100 times over one second and writes
// "hang-<unix seconds>.txt" into the folder; the file name, or nothing when no sample was taken.
std::optional<QString> sampleMainThread(const QString& folder);

} // namespace sorvel::proto::HangSampler

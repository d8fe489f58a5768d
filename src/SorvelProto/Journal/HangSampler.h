#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <optional>

namespace sorvel::proto::HangSampler {

// Remembers the calling thread as the main thread and installs the sampling signal handler.
void install();
// What a sampling found: the file written, and the frame that names the work, from the stack seen
// most often: the innermost of the application's own code, else the innermost with a name.
struct Sample {
    QString file;
    QString where;
};
// Samples the main thread's stack about 100 times over one second, or until `held` says it has
// answered, and writes "hang-<unix seconds>.txt" into the folder; nothing when no sample was
// taken. Each frame is written as module + offset, with the name where the dynamic
// symbol table has one, and the modules' paths and build ids follow, so `addr2line` resolves
// the application's own frames afterwards whatever address the loader chose.
std::optional<Sample> sampleMainThread(const QString& folder, const std::function<bool()>& held);
// The frame that names the work, as above, from samples every 10 ms for at most `span` or until
// `held` says it has answered; written nowhere. Empty when no sample was taken.
QString whereMainThreadIs(const std::function<bool()>& held, std::chrono::milliseconds span);

} // namespace sorvel::proto::HangSampler

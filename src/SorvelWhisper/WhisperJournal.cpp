/*
 * Holds one process-wide sink under a mutex and passes lines to it.
 */
#include "WhisperJournal.h"

#include <mutex>

namespace sorvel::whisper {
namespace {

std::mutex sinkLock;
std::function<void(const QString&)> currentSink;

} // namespace

void WhisperJournal::setSink(std::function<void(const QString&)> sink) {
    std::lock_guard lock(sinkLock);
    currentSink = std::move(sink);
}

void WhisperJournal::write(const QString& line) {
    std::function<void(const QString&)> sink;
    {
        std::lock_guard lock(sinkLock);
        // Copied so the sink runs unlocked; one that calls back into write() would otherwise
        // deadlock.
        sink = currentSink;
    }
    if (sink) sink(line);
}

} // namespace sorvel::whisper

#pragma once

#include <QDateTime>
#include <cstdint>
#include <optional>

namespace sorvel::recorder {

// What one track writer has done so far.
struct TrackStats {
    std::optional<QDateTime> startedAt;
    // 0 when the writer counts seconds instead of frames.
    double sampleRate = 0;
    int buffers = 0;
    int64_t frames = 0;
    double seconds = 0;
    int dropped = 0;
    std::optional<QDateTime> lastAt;
    bool paused = false;
    double padded = 0;

    bool operator==(const TrackStats&) const = default;

    [[nodiscard]] double length() const { return sampleRate > 0 ? double(frames) / sampleRate : seconds; }
    // "буферов N · звука S с[ · последний буфер T с назад][ · отброшено D][ · досыпано тишины P мс]"
    [[nodiscard]] QString line(const QDateTime& now = QDateTime::currentDateTime()) const;
};

// Seconds as whole milliseconds, halves away from zero, as the journal writes them.
inline int64_t milliseconds(double seconds) {
    return int64_t(std::llround(seconds * 1000.0));
}

} // namespace sorvel::recorder

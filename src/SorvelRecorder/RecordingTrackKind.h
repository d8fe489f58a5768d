#pragma once

#include <QString>
#include <array>
#include <optional>

namespace sorvel::recorder {

enum class RecordingTrackKind { microphone, system, mixed, screen };

inline constexpr std::array allRecordingTrackKinds = {RecordingTrackKind::microphone,
                                                      RecordingTrackKind::system, RecordingTrackKind::mixed,
                                                      RecordingTrackKind::screen};

// "microphone", "system", "mixed", "screen".
QString rawValue(RecordingTrackKind kind);
std::optional<RecordingTrackKind> trackKindFromRawValue(const QString& raw);
// The track's file in a session folder: "microphone.caf", "system.m4a", "mixed-whisper.m4a", "screen.mov".
QString standardFileName(RecordingTrackKind kind);

} // namespace sorvel::recorder

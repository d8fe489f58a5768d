/*
 * Gives each track kind its stored name and its file name. The raw names are the keys of "tracks"
 * in session.json, so changing one makes existing sessions unreadable.
 */
#include "RecordingTrackKind.h"

namespace sorvel::recorder {

QString rawValue(RecordingTrackKind kind) {
    switch (kind) {
    case RecordingTrackKind::microphone:
        return QStringLiteral("microphone");
    case RecordingTrackKind::system:
        return QStringLiteral("system");
    case RecordingTrackKind::mixed:
        return QStringLiteral("mixed");
    case RecordingTrackKind::screen:
        return QStringLiteral("screen");
    }
    return {};
}

// Compares with rawValue() exactly, so "mixed" is found and "Mixed" is not. A new kind must join
// allRecordingTrackKinds to be found here.
std::optional<RecordingTrackKind> trackKindFromRawValue(const QString& raw) {
    for (const RecordingTrackKind kind : allRecordingTrackKinds) {
        if (rawValue(kind) == raw) return kind;
    }
    return std::nullopt;
}

QString standardFileName(RecordingTrackKind kind) {
    switch (kind) {
    case RecordingTrackKind::microphone:
        return QStringLiteral("microphone.caf");
    case RecordingTrackKind::system:
        return QStringLiteral("system.m4a");
    case RecordingTrackKind::mixed:
        return QStringLiteral("mixed-whisper.m4a");
    case RecordingTrackKind::screen:
        return QStringLiteral("screen.mov");
    }
    // Reached only by a value outside the enum.
    return {};
}

} // namespace sorvel::recorder

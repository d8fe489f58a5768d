/*
 * Maps each side of a capture to its Russian name and back.
 */
#include "CaptureEvent.h"

namespace sorvel::recorder {

QString CaptureEvent::rawValue(Side side) {
    switch (side) {
    case Side::microphone:
        return QStringLiteral("микрофон");
    case Side::systemAudio:
        return QStringLiteral("звук встречи");
    case Side::session:
        return QStringLiteral("запись");
    }
    // Reached only by a value outside the enum.
    return {};
}

// Searches through rawValue, so both directions share one set of names; the match is exact.
std::optional<CaptureEvent::Side> CaptureEvent::sideFromRawValue(const QString& raw) {
    for (Side candidate : {Side::microphone, Side::systemAudio, Side::session}) {
        if (rawValue(candidate) == raw) return candidate;
    }
    return std::nullopt;
}

} // namespace sorvel::recorder

/*
 * Makes fresh session identifiers and decides whether a string can name a single folder; an empty
 * string, "..", a slash or a control character is refused.
 */
#include "RecordingSessionID.h"

#include <QUuid>

namespace sorvel::recorder {

RecordingSessionID RecordingSessionID::generate() {
    return {QUuid::createUuid().toString(QUuid::WithoutBraces).toLower()};
}

bool RecordingSessionID::isSafePathComponent(const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c.unicode() < 0x20 || c.unicode() == 0x7f) return false;
    }
    return true;
}

} // namespace sorvel::recorder

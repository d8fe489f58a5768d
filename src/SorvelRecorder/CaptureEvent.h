#pragma once

#include <QString>
#include <optional>

namespace sorvel::recorder {

// One line of the capture journal: who speaks, how loud, and the Russian text.
struct CaptureEvent {
    enum class Side { microphone, systemAudio, session };
    enum class Level { info, failure };

    Side side = Side::session;
    Level level = Level::info;
    QString text;

    bool operator==(const CaptureEvent&) const = default;

    // "микрофон", "звук встречи", "запись".
    static QString rawValue(Side side);
    static std::optional<Side> sideFromRawValue(const QString& rawValue);
    // What the system track's line says when its sound began later than the recording: what
    // played before was not recorded. The live page tells it too.
    static inline const QString lateStartWords = QStringLiteral("что устройство сыграло раньше, не записано");

    // "<side>: <text>", as the application writes it to its journal.
    [[nodiscard]] QString journalLine() const { return rawValue(side) + QStringLiteral(": ") + text; }
};

} // namespace sorvel::recorder

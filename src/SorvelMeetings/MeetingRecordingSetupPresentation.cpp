#include "MeetingRecordingSetupPresentation.h"

namespace sorvel::meetings::MeetingRecordingSetupPresentation {

QString defaultTitle(const QDateTime& now, const QTimeZone& timeZone) {
    // Digits only in the pattern, so no locale is needed.
    return QStringLiteral("Встреча ") + now.toTimeZone(timeZone).toString(QStringLiteral("dd.MM HH:mm"));
}

QString effectiveTitle(const QString& input, const QDateTime& now, const QTimeZone& timeZone) {
    QString trimmed = input.trimmed();
    return trimmed.isEmpty() ? defaultTitle(now, timeZone) : trimmed;
}

} // namespace sorvel::meetings::MeetingRecordingSetupPresentation

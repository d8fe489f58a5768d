#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>

namespace sorvel::meetings::MeetingRecordingSetupPresentation {

// "Встреча " and the day, month, hour and minute of now in the zone.
QString defaultTitle(const QDateTime& now, const QTimeZone& timeZone);
// The typed title trimmed at both ends, or the default title when nothing is left.
QString effectiveTitle(const QString& input, const QDateTime& now, const QTimeZone& timeZone);

} // namespace sorvel::meetings::MeetingRecordingSetupPresentation

#pragma once

#include <QDateTime>
#include <QString>

namespace sorvel::meetings::MeetingDateStrings {

// "YYYY-MM-DDThh:mm:ssZ" in UTC, whole seconds, whatever the computer's time zone. Any thread.
QString string(const QDateTime& date);

} // namespace sorvel::meetings::MeetingDateStrings

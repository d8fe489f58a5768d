#pragma once

#include <QDateTime>

namespace sorvel::proto {

// A date for demonstration data: the start of today moved by index − 21 days.
QDateTime demoDate(int index, const QDateTime& now = QDateTime::currentDateTime());

} // namespace sorvel::proto

#pragma once

#include <QString>

namespace sorvel::proto {

// A number as voice-print journal lines write it: rounded to two decimals, halves away from zero,
// as the shortest text that reads back, with at least one digit after the point (0.87, 0.9, 1.0).
QString journalNumber(double value);

} // namespace sorvel::proto

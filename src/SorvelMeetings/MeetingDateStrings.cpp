/*
 * Formats dates through the storage module's ISO helper, adding nothing of its own.
 */
#include "MeetingDateStrings.h"

#include "SorvelStorage/JsonCodec.h"

namespace sorvel::meetings::MeetingDateStrings {

QString string(const QDateTime& date) {
    return sorvel::json::isoDate(date);
}

} // namespace sorvel::meetings::MeetingDateStrings

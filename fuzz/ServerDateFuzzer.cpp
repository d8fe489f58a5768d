// A server timestamp. What parses is a valid time in UTC; within the years ISO 8601 writes with
// four digits, it reads back from its own ISO form.

#include "FuzzSupport.h"
#include "SorvelAPI/ServerDate.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(sorvel::fuzz::bytes(data, size));
    const auto date = sorvel::api::ServerDate::parse(text);
    if (!date) return 0;
    sorvel::fuzz::require(date->isValid(), "a parsed date is valid");
    sorvel::fuzz::require(date->timeSpec() == Qt::UTC, "a parsed date is in UTC");
    if (date->date().year() < 1 || date->date().year() > 9999) return 0;
    const auto again = sorvel::api::ServerDate::parse(date->toString(Qt::ISODateWithMs));
    sorvel::fuzz::require(again && *again == *date, "a parsed date reads back from its ISO form");
    return 0;
}

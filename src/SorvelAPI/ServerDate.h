#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace sorvel::api {

// The server's timestamps: RFC 3339 with a required zone, fractions of any length cut (never
// rounded) to milliseconds. Pure: any thread.
namespace ServerDate {

std::optional<QDateTime> parse(const QString& text);

} // namespace ServerDate
} // namespace sorvel::api

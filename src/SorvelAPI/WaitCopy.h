#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <optional>

namespace sorvel::api {

// The wording of an attempt refused for being made too often, with the wait until the next one.
namespace WaitCopy {

QString tooManyAttempts(std::optional<qint64> retryAfterSeconds, const QDateTime& now, const QTimeZone& zone);
// "через N минут", "через N часов" or "после d MMMM, HH:mm"; seconds at least 1.
QString when(qint64 seconds, const QDateTime& now, const QTimeZone& zone);

} // namespace WaitCopy
} // namespace sorvel::api

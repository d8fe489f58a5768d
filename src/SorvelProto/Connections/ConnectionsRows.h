#pragma once

#include "ConnectionsRecords.h"

#include <QDateTime>
#include <QTimeZone>
#include <optional>

namespace sorvel::proto::ConnectionsRows {

// The short label of a server time stamp: "сегодня в 09:05", else "5 мар, 18:40"; nothing for no
// text or one that does not read as a date-time (one without a zone is taken as UTC).
std::optional<QString> when(const std::optional<QString>& text,
                            const QDateTime& now = QDateTime::currentDateTime(),
                            const QTimeZone& zone = QTimeZone::systemTimeZone());

struct Status {
    QString text;
    // "neutral" or "good", as SettingStatus takes it.
    QString tone;
    friend bool operator==(const Status&, const Status&) = default;
};

// An assistant found on this computer, with this computer's key of it or none.
QString assistantDetail(Assistant assistant, const std::optional<ConnectionItem>& key,
                        const QDateTime& now = QDateTime::currentDateTime(),
                        const QTimeZone& zone = QTimeZone::systemTimeZone());
Status keyStatus(const ConnectionItem& key);

// One active connection of the account.
Status connectionStatus(const ConnectionItem& item);
QString connectionDetail(const ConnectionItem& item, const QDateTime& now = QDateTime::currentDateTime(),
                         const QTimeZone& zone = QTimeZone::systemTimeZone());

// What the "Подключено" block holds: "failure", "list", "empty" or "asking".
QString content(bool failed, bool anyItems, bool anyActive, bool loaded);

// "проверено <when>" for the last successful load; "проверено" alone when no label results.
QString checked(const QDateTime& checkedAt, const QDateTime& now = QDateTime::currentDateTime(),
                const QTimeZone& zone = QTimeZone::systemTimeZone());

} // namespace sorvel::proto::ConnectionsRows

#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace sorvel::platform {

// One calendar of a connected online account; the account keeps its list as a JSON array of
// {"id", "title", "primary"} in the user defaults.
struct RemoteCalendar {
    QString id;
    QString title;
    bool primary = false;

    bool operator==(const RemoteCalendar&) const = default;

    // Calendars taken from one account: each is asked for every day that is shown, so a longer list
    // is cut. A person's account holds a handful; Google's list gives a hundred a page.
    static constexpr int perAccount = 100;

    static QByteArray encode(const QList<RemoteCalendar>& calendars);
    // Every object needs all three keys with their types; anything else reads as nothing at all.
    static std::optional<QList<RemoteCalendar>> decode(const QByteArray& bytes);
};

// Calendar configuration values from the standard defaults with built-in fallbacks.
namespace CalendarKeys {

// The stored text trimmed of spaces and tabs when that leaves something; else the fallback as given.
QString value(const QString& key, const QString& fallback);
// "sorvel.proto.google.client", else the build's client identifier (may be empty).
QString googleClient();

} // namespace CalendarKeys
} // namespace sorvel::platform

#pragma once

#include "Platform/Calendars/RemoteCalendar.h"
#include "Platform/Calendars/SystemEvent.h"
#include "Platform/Calendars/VdirCalendars.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace sorvel::platform {

// The texts of a CalDAV account: the two query bodies, the scan of multi-status answers without
// an XML parser, and the events of a calendar-query answer read through libical.
namespace CalDAVText {

QString propfindBody();
// The day's query; the server is asked to expand series into instances within it.
QString calendarQueryBody(const QDateTime& from, const QDateTime& to);

// The pieces after each "<response" (elements without a prefix only).
QStringList responses(const QString& answer);
// The trimmed text of the first <name> or <d:name> element; entities stay as they are.
std::optional<QString> value(const QString& name, const QString& text);
// The calendar collections of a PROPFIND answer, in answer order, titled by their display names
// ("Календарь" without one). Only paths of this server count: one leading "/", never "//". The
// first RemoteCalendar::perAccount of them; `cut` learns whether the answer held more.
QList<RemoteCalendar> calendars(const QString& answer, bool* cut = nullptr);
// A path a request may go to: it starts with one "/", holds no "//", "..", "\", "@" at its start
// or control characters.
bool safePath(const QString& path);

// The timed events of every calendar object in a calendar-query answer that overlap the stretch:
// a series the server left unexpanded is expanded here. Ids are the UIDs (with the instance's
// start for an instance of a series). The answer as a whole is read within the bounds of one
// calendar file (its events, its time budget), and what they cut is noted under `source`. A pure
// function of the text, for any thread.
QList<SystemEvent> parse(const QString& answer, const QDateTime& from, const QDateTime& to,
                         QList<ReadNote>* skipped = nullptr,
                         const QString& source = QStringLiteral("ответ сервера"),
                         const ReadBudget::Clock& clock = {});

} // namespace CalDAVText
} // namespace sorvel::platform

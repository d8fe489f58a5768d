#pragma once

#include "Platform/Calendars/RemoteCalendar.h"
#include "Platform/Calendars/SystemEvent.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <optional>

namespace sorvel::proto {

using platform::RemoteCalendar;
using platform::SystemEvent;

// The Google Calendar source as the calendar state and the writer see it. Its connection comes
// with the online calendars; until then it is never connected, has no events and no failure.
// Main thread.
class GoogleCalendar : public QObject {
    Q_OBJECT

public:
    static GoogleCalendar& shared();

    [[nodiscard]] bool connecting() const { return false; }
    [[nodiscard]] const std::optional<QString>& failure() const { return m_failure; }
    [[nodiscard]] const QList<RemoteCalendar>& calendars() const { return m_calendars; }
    void restore() {}
    QCoro::Task<QList<SystemEvent>> events(QDateTime day);

Q_SIGNALS:
    void failureChanged();

private:
    GoogleCalendar() = default;
    std::optional<QString> m_failure;
    QList<RemoteCalendar> m_calendars;
};

} // namespace sorvel::proto

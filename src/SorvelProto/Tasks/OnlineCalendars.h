#pragma once

#include "Platform/Calendars/RemoteCalendar.h"
#include "Platform/Calendars/SystemEvent.h"
#include "SorvelStorage/SorvelError.h"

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

// The Yandex Calendar source, likewise never connected until the online calendars come: no write
// target, and no password for a stored event path.
class YandexCalendar : public QObject {
    Q_OBJECT

public:
    class Failure final : public SorvelError {
    public:
        enum class Kind { server, badRequest, wrongPassword, noCalendars, noCalendarToWrite };
        explicit Failure(Kind kind, int status = 0)
            : m_kind(kind)
            , m_status(status) {}
        [[nodiscard]] Kind kind() const { return m_kind; }
        [[nodiscard]] QString typeName() const override { return QStringLiteral("SorvelProto.YandexCalendar.Failure"); }
        [[nodiscard]] int code() const override { return m_status; }
        [[nodiscard]] QString userText() const override;

    private:
        Kind m_kind;
        int m_status;
    };

    static YandexCalendar& shared();

    [[nodiscard]] bool connecting() const { return false; }
    [[nodiscard]] bool connected() const { return false; }
    [[nodiscard]] const std::optional<QString>& failure() const { return m_failure; }
    [[nodiscard]] const QList<RemoteCalendar>& calendars() const { return m_calendars; }
    [[nodiscard]] std::optional<RemoteCalendar> writeTarget() const { return std::nullopt; }
    void restore() {}
    QCoro::Task<QList<SystemEvent>> events(QDateTime day);
    // One event file put at that path, and deleted again; both refuse without a password.
    QCoro::Task<> putEvent(QString path, QByteArray ics);
    QCoro::Task<> removeEvent(QString path);
    // The user text of any error of this source.
    static QString message(const std::exception_ptr& error);

Q_SIGNALS:
    void failureChanged();

private:
    YandexCalendar() = default;
    std::optional<QString> m_failure;
    QList<RemoteCalendar> m_calendars;
};

} // namespace sorvel::proto

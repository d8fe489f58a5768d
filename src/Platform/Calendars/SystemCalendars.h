#pragma once

#include "Platform/Calendars/SystemEvent.h"
#include "Platform/Calendars/VdirCalendars.h"
#include "SorvelStorage/SorvelError.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QSet>
#include <chrono>
#include <functional>
#include <optional>

namespace sorvel::platform {

// The calendars of this computer: the vdir under the calendars root ($XDG_DATA_HOME/calendars),
// one account "Этот компьютер" with one calendar per folder. Files are read and written off the
// main thread; this application writes only into its own folder "sorvel". The object itself lives
// on the main thread.
class SystemCalendars : public QObject {
    Q_OBJECT

public:
    enum class Access { unknown, granted, denied, restricted };

    class WriteFailure final : public SorvelError {
    public:
        enum class Kind { store, noAccess, noCalendar, gone };
        explicit WriteFailure(Kind kind, QString text = {})
            : m_kind(kind)
            , m_text(std::move(text)) {}
        [[nodiscard]] Kind kind() const { return m_kind; }
        [[nodiscard]] QString typeName() const override {
            return QStringLiteral("Platform.SystemCalendars.WriteFailure");
        }
        [[nodiscard]] int code() const override { return int(m_kind); }
        [[nodiscard]] QString userText() const override;
        [[nodiscard]] QString codeName() const override;
        bool operator==(const WriteFailure& other) const {
            return m_kind == other.m_kind && m_text == other.m_text;
        }

    private:
        Kind m_kind;
        QString m_text;
    };

    struct Account {
        QString title;
        QList<VdirCalendar> calendars;
    };

    static inline const QString mutedKey = QStringLiteral("sorvel.proto.calendars.muted");
    static inline const QString accountTitle = QStringLiteral("Этот компьютер");

    // Over that root; an empty one is the default root, looked up anew at each use.
    explicit SystemCalendars(QString root = {}, QObject* parent = nullptr);
    static SystemCalendars& shared();

    [[nodiscard]] QString root() const;
    [[nodiscard]] Access access() const { return m_access; }
    [[nodiscard]] const QList<VdirCalendar>& calendars() const { return m_calendars; }
    // The root as it stands now, not as last read: a grant taken back shows here first.
    [[nodiscard]] Access liveAccess() const;
    // The one account with its calendars by title.
    [[nodiscard]] QList<Account> accounts() const;
    // Where new events go: the application's own folder, once it exists.
    [[nodiscard]] std::optional<VdirCalendar> defaultCalendar() const;
    [[nodiscard]] QSet<QString> muted() const;

    // Reads the access and, when granted, the calendars.
    void refresh();
    // Makes the root and the application's own calendar, then reads again.
    void requestAccess();
    // Mutes an unmuted calendar or unmutes a muted one; the cache of read days is left alone.
    void toggle(const QString& identifier);

    // The timed events of the local day holding `day` in the calendars not muted, in start order;
    // none without access. Read in a pool thread.
    QCoro::Task<QList<SystemEvent>> events(QDateTime day);

    // A new event "<uid>.ics" in the own folder; answers its id "sorvel/<uid>".
    QCoro::Task<QString> createEvent(QString uid, QString title, QDateTime start, int minutes,
                                     std::optional<QString> notes);
    // The event with a new start and length; title and notes stay.
    QCoro::Task<> moveEvent(QString id, QDateTime to, int minutes);
    // Deletes the event; one already gone is no failure.
    QCoro::Task<> removeEvent(QString id);

    // For tests: each file write waits this long first, in its pool thread.
    void setWriteDelay(std::chrono::milliseconds delay) { m_writeDelay = delay; }
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }
    // Where skipped files and folders and what the reader's bounds cut are told, each once.
    void setJournal(std::function<void(const QString&)> journal) { m_journal = std::move(journal); }
    // For tests: the clock the reader's time budgets go by.
    void setReadClock(ReadBudget::Clock clock) { m_readClock = std::move(clock); }

Q_SIGNALS:
    void accessChanged();
    void calendarsChanged();

private:
    void tell(const QStringList& lines);
    void tell(const QList<ReadNote>& notes);
    // The file of an event id in the own folder; nothing for an id of any other calendar.
    [[nodiscard]] std::optional<QString> ownFile(const QString& id) const;

    QString m_root;
    Access m_access = Access::unknown;
    QList<VdirCalendar> m_calendars;
    std::chrono::milliseconds m_writeDelay{0};
    std::function<QDateTime()> m_now;
    std::function<void(const QString&)> m_journal;
    ReadBudget::Clock m_readClock;
    QSet<QString> m_told;
};

} // namespace sorvel::platform

#pragma once

#include "SorvelProto/Library/Voice.h"
#include "SorvelProto/Tasks/TaskFile.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <map>
#include <optional>
#include <utility>

class QQmlEngine;
class QJSEngine;

namespace sorvel::proto {

class CalendarStore;
class TaskChecks;

// The tasks of the library's records: the action items of their summaries and the tasks the user
// added by hand, with owners, due days and the task-calendar tasks that mirror them, kept in
// "proto-meeting-tasks.json" (or the path in SORVEL_MEETING_TASKS_PATH). A summary's items come in
// through absorb; the user's edits keep the task calendar in step. Main thread.
class MeetingTasks : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Rises with every change of the entries, so views that read them follow.
    Q_PROPERTY(int revision READ revision NOTIFY entriesChanged)

public:
    // What the task is to the user: their own (a calendar task on its due day), another person's
    // that the user checks (a reminder on the control day), or neither.
    enum class Kind { mine, control, none };
    // Where the due day came from: named in the meeting, the next working day, or the user.
    enum class DueSource { spoken, app, user };

    struct Entry {
        qint64 item = 0;
        QString text;
        std::optional<QString> assignee;
        // A start of day whenever the store sets it.
        std::optional<QDateTime> due;
        std::optional<DueSource> dueSource;
        std::optional<int> calendarID;
        Kind kind = Kind::none;
        int order = 0;
        // A tombstone: the same action item is not taken in again.
        bool removed = false;
        bool added = false;
        // Added, removed or changed by the user: it outlives a rebuilt summary.
        bool touched = false;

        [[nodiscard]] QString id() const;
        friend bool operator==(const Entry&, const Entry&) = default;
    };
    using Action = std::pair<QString, std::optional<QString>>;

    static inline const QString fileName = QStringLiteral("proto-meeting-tasks.json");
    static inline const QString pathVariable = QStringLiteral("SORVEL_MEETING_TASKS_PATH");

    // Reads the file once; files into that calendar and answers ticks from those checks.
    MeetingTasks(CalendarStore& calendar, TaskChecks& checks, QObject* parent = nullptr);
    static MeetingTasks& shared();
    // Forgets the entries and reads the file again from where it lies now (a new home in tests).
    void reopen();
    static MeetingTasks* create(QQmlEngine*, QJSEngine*);

    static QString key(qint64 item, const QString& text);
    static QString kindName(Kind kind);
    static std::optional<Kind> kindNamed(const QString& name);
    static QString dueSourceName(DueSource source);
    static std::optional<DueSource> dueSourceNamed(const QString& name);

    // ---- Day rules ----
    // The next working day after the date (Friday, Saturday and Sunday give Monday).
    static QDateTime defaultDay(const QDateTime& after);
    // The wished day's start when it is not before today (a weekend too); else today, or the
    // Monday after it on a weekend.
    static QDateTime controlDay(const std::optional<QDateTime>& wished, const QDateTime& today);
    // "Проверить: <text> (<name>)", or "Проверить: <text>" without a name.
    static QString controlTitle(const QString& text, const std::optional<QString>& who);

    // ---- Queries ----
    [[nodiscard]] const QHash<QString, Entry>& entries() const { return m_entries; }
    [[nodiscard]] int revision() const { return m_revision; }
    [[nodiscard]] std::optional<Entry> entry(qint64 item, const QString& text) const;
    // A live entry with that calendar task; tombstones never answer.
    [[nodiscard]] std::optional<Entry> entry(int calendarID) const;
    // The record's hand-added tasks that are not removed, in order.
    [[nodiscard]] QList<Entry> added(qint64 item) const;
    // The calendar task's done flag while it exists, else the tick.
    [[nodiscard]] bool isDone(qint64 item, const QString& text) const;

    // ---- Inner steps ----
    int take() { return m_nextOrder++; }
    // The stored entry, or a new one put in at once without saving.
    Entry ensure(qint64 item, const QString& text, const std::optional<QString>& assignee);
    // Stores the entry under its own key and writes the file.
    void update(const Entry& entry);

    // ---- A built summary ----
    void absorb(qint64 item, const QString& meeting, const QList<Action>& actions,
                const std::map<QString, QDateTime>& dueDates, const QList<Voice>& voices);

    // ---- The user's edits ----
    // A hand-added task of the user's on the next working day; the stored one (a removed one
    // brought back) when the text is known; nothing for a blank text.
    std::optional<Entry> add(qint64 item, const QString& text, const QString& meeting);
    void setAssignee(qint64 item, const QString& text, const std::optional<QString>& assignee, const QString& meeting,
                     const QString& to, const QList<Voice>& voices);
    void takeControl(qint64 item, const QString& text, const std::optional<QString>& assignee, const QString& meeting,
                     const std::optional<QDateTime>& on, const QList<Voice>& voices);
    void setDue(qint64 item, const QString& text, const std::optional<QString>& assignee, const QString& meeting,
                const QDateTime& to, const QList<Voice>& voices);
    void remove(qint64 item, const QString& text, const std::optional<QString>& assignee);
    // The calendar task was moved there by its own row.
    void moved(int calendarID, const QDateTime& to);

    // "Добавить задачу": the task added and Sound.mark played; false when the text was refused.
    Q_INVOKABLE bool addByHand(qint64 item, const QString& text, const QString& meeting);

    static QByteArray encode(const QList<Entry>& entries);
    // The file's entries in file order; DecodingError when any of it does not read.
    static QList<Entry> decode(const QByteArray& bytes);
    // One entry of the file; throws DecodingError on one it cannot take.
    static Entry entryFrom(const nlohmann::json& object);
    // The file's path as it is looked up now.
    static QString filePath();
    // The largest calendar id the file remembers, read however damaged the file is.
    static qint64 highestCalendarID();

Q_SIGNALS:
    void entriesChanged();

private:
    void restore();
    void save();
    void changed();
    [[nodiscard]] QList<Entry> sorted() const;
    // Adds the user's own calendar task on the entry's due day.
    void fileOwn(Entry& entry, const QString& meeting);
    // Adds a check reminder for the owner's name, on that day.
    void fileReminder(Entry& entry, const QString& meeting, const QDateTime& day, const QList<Voice>& voices);
    void dropCalendarTask(Entry& entry);

    CalendarStore& m_calendar;
    TaskChecks& m_checks;
    QHash<QString, Entry> m_entries;
    int m_nextOrder = 1;
    int m_revision = 0;
    TaskFile m_file;
};

} // namespace sorvel::proto

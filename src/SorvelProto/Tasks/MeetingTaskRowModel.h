#pragma once

#include "SorvelProto/Library/Turn.h"
#include "SorvelProto/Tasks/MeetingTasks.h"

#include <QColor>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

namespace sorvel::proto {

// One task of a record as its row in the summary tab shows it: read from the meeting tasks, the
// ticks and the task calendar each time they change, changed only through the meeting tasks'
// edits. A task the store does not know yet shows the summary's owner and wording. Main thread.
class MeetingTaskRowModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int item READ item WRITE setItem NOTIFY inputChanged)
    // The record's title: the source of any calendar task the row makes.
    Q_PROPERTY(QString meeting READ meeting WRITE setMeeting NOTIFY inputChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY inputChanged)
    // The owner the summary named; null for none.
    Q_PROPERTY(QVariant assignee READ assigneeForViews WRITE setAssignee NOTIFY inputChanged)
    // The summary's wording of the due date; empty for none.
    Q_PROPERTY(QString dueText READ dueText WRITE setDueText NOTIFY inputChanged)

    // A removed task draws nothing.
    Q_PROPERTY(bool drawn READ drawn NOTIFY changed)
    Q_PROPERTY(bool done READ done NOTIFY changed)
    Q_PROPERTY(bool inCalendar READ inCalendar NOTIFY changed)
    Q_PROPERTY(QString ownerName READ ownerName NOTIFY changed)
    Q_PROPERTY(QColor ownerColor READ ownerColor NOTIFY changed)
    Q_PROPERTY(bool ownerIsUser READ ownerIsUser NOTIFY changed)
    // "НА КОНТРОЛЬ" is offered (while the pointer is over the row).
    Q_PROPERTY(bool controlOffered READ controlOffered NOTIFY changed)
    Q_PROPERTY(QString chipIcon READ chipIcon NOTIFY changed)
    Q_PROPERTY(QString chipText READ chipText NOTIFY changed)
    Q_PROPERTY(qreal chipTracking READ chipTracking NOTIFY changed)
    // The chip in the accent colour: the task is in the calendar.
    Q_PROPERTY(bool chipAccent READ inCalendar NOTIFY changed)
    Q_PROPERTY(QString dueNote READ dueNote NOTIFY changed)
    Q_PROPERTY(QString tickTip READ tickTip NOTIFY changed)
    Q_PROPERTY(QString dateTip READ dateTip NOTIFY changed)
    // {name, checked} for each owner the menu offers.
    Q_PROPERTY(QVariantList owners READ ownersForViews NOTIFY changed)

public:
    struct Chip {
        QString icon;
        QString text;
        qreal tracking = 1.2;
        friend bool operator==(const Chip&, const Chip&) = default;
    };
    // The menu holds at most this many owners.
    static constexpr int ownerCap = 18;

    [[nodiscard]] static bool inCalendar(const std::optional<MeetingTasks::Entry>& entry);
    static Chip chip(const std::optional<MeetingTasks::Entry>& entry, const QString& dueText);
    static QString dueNote(const std::optional<MeetingTasks::Entry>& entry, const QString& dueText);
    // The user, the record's speakers in transcript order (a named person's name for a line that
    // names one), then the people; the current owner second when none of them; at most 18.
    static QStringList owners(const QList<Turn>& turns,
                              const std::function<std::optional<QString>(const QUuid&)>& personName,
                              const QStringList& people, const std::optional<QString>& who);

    explicit MeetingTaskRowModel(QObject* parent = nullptr);

    [[nodiscard]] int item() const { return m_item; }
    void setItem(int item);
    [[nodiscard]] QString meeting() const { return m_meeting; }
    void setMeeting(const QString& meeting);
    [[nodiscard]] QString text() const { return m_text; }
    void setText(const QString& text);
    [[nodiscard]] QVariant assigneeForViews() const;
    void setAssignee(const QVariant& assignee);
    [[nodiscard]] QString dueText() const { return m_dueText; }
    void setDueText(const QString& dueText);

    [[nodiscard]] std::optional<MeetingTasks::Entry> entry() const;
    // The entry's owner, else the summary's.
    [[nodiscard]] std::optional<QString> who() const;
    [[nodiscard]] QList<Voice> voices() const;
    [[nodiscard]] Voice owner() const;

    [[nodiscard]] bool drawn() const;
    [[nodiscard]] bool done() const;
    [[nodiscard]] bool inCalendar() const { return inCalendar(entry()); }
    [[nodiscard]] QString ownerName() const { return owner().name; }
    [[nodiscard]] QColor ownerColor() const { return owner().color; }
    [[nodiscard]] bool ownerIsUser() const { return owner().id == Voice::meID; }
    [[nodiscard]] bool controlOffered() const;
    [[nodiscard]] QString chipIcon() const { return chip(entry(), m_dueText).icon; }
    [[nodiscard]] QString chipText() const { return chip(entry(), m_dueText).text; }
    [[nodiscard]] qreal chipTracking() const { return chip(entry(), m_dueText).tracking; }
    [[nodiscard]] QString dueNote() const { return dueNote(entry(), m_dueText); }
    [[nodiscard]] QString tickTip() const;
    [[nodiscard]] QString dateTip() const;
    [[nodiscard]] QVariantList ownersForViews() const;

    // The due-date panel opens on the due day, else today; the control panel on the next
    // working day.
    Q_INVOKABLE QDateTime dueInitial() const;
    Q_INVOKABLE QDateTime controlInitial() const;

    Q_INVOKABLE void tick();
    Q_INVOKABLE void chooseOwner(const QString& name);
    Q_INVOKABLE void pickDue(const QDateTime& day);
    // "НА КОНТРОЛЬ": on the task's own due day at once (true); false when a day is to be picked.
    Q_INVOKABLE bool controlNow();
    Q_INVOKABLE void pickControl(const QDateTime& day);
    Q_INVOKABLE void remove();

Q_SIGNALS:
    void inputChanged();
    void changed();

private:
    int m_item = 0;
    QString m_meeting;
    QString m_text;
    std::optional<QString> m_assignee;
    QString m_dueText;
};

} // namespace sorvel::proto

#pragma once

#include "SorvelProto/Search/SearchSources.h"
#include "SorvelProto/Tasks/CalendarDay.h"

#include <QDateTime>
#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace sorvel::proto {

// The day model and the form's rules as the task calendar's views read them (QML name
// `CalendarData`). `revision` rises whenever the library, the planned records, the tasks or the
// demo switch change, and `today` follows the day watch, so bindings that pass them along build
// their days again. Main thread.
class CalendarViews : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(CalendarData)
    QML_SINGLETON
    Q_PROPERTY(int revision READ revision NOTIFY changed)
    Q_PROPERTY(QDateTime today READ today NOTIFY todayChanged)
    Q_PROPERTY(QString countsLine READ countsLine NOTIFY changed)
    Q_PROPERTY(QStringList deadlineChoices READ deadlineChoices CONSTANT)
    // {id, name, color} of each person the form offers.
    Q_PROPERTY(QVariantList people READ people CONSTANT)

public:
    static CalendarViews& shared();
    static CalendarViews* create(QQmlEngine*, QJSEngine*);

    [[nodiscard]] int revision() const { return m_revision; }
    [[nodiscard]] QDateTime today() const { return m_today; }
    [[nodiscard]] QString countsLine() const;
    [[nodiscard]] QStringList deadlineChoices() const;
    [[nodiscard]] QVariantList people() const;

    // {date, filled, library, planned, tasks}: records as {id, kind, title, shownTitle, when,
    // duration, shares, planned} maps, tasks as ProtoTask::forViews maps.
    Q_INVOKABLE QVariantMap day(const QDateTime& date) const;
    // The ribbon's rows of the day: {key, title, detail, accent, struck}.
    Q_INVOKABLE QVariantList streamRows(const QDateTime& date) const;
    // The grid cell's entries: {entries: the first three {text, dimmed}, more: how many beyond}.
    Q_INVOKABLE QVariantMap gridEntries(const QDateTime& date) const;
    // Whether each date holds anything, from one reading of the busy days.
    Q_INVOKABLE QVariantList busyFlags(const QVariantList& dates) const;
    Q_INVOKABLE bool isBusy(const QDateTime& date) const;
    Q_INVOKABLE QString panelTitle(const QDateTime& date) const;
    Q_INVOKABLE QDateTime clamp(const QDateTime& date, const QDateTime& pageAnchor) const;
    Q_INVOKABLE QDateTime turnYears(const QDateTime& anchor, int years) const;
    Q_INVOKABLE QDateTime startOfDay(const QDateTime& date) const;
    // The start of the current day by the calendar's clock, read now.
    Q_INVOKABLE QDateTime currentDay() const;
    Q_INVOKABLE bool sameDay(const QDateTime& a, const QDateTime& b) const;
    Q_INVOKABLE bool sameMonth(const QDateTime& a, const QDateTime& b) const;

    // The new-entry form's rules (EntryRules), kinds by their labels.
    Q_INVOKABLE QString clock(int hour, int minute) const;
    Q_INVOKABLE int step(int hour, int minute, int d) const;
    Q_INVOKABLE QString durationTitle(int minutes) const;
    Q_INVOKABLE QStringList durationTitles() const;
    Q_INVOKABLE int durationFor(const QString& title, int current) const;
    Q_INVOKABLE QStringList startTitles() const;
    Q_INVOKABLE QString deadlineTitle(const QDateTime& day) const;
    // The day a choice sets; an invalid date for "Выбрать…".
    Q_INVOKABLE QDateTime deadlineDay(const QString& choice) const;
    Q_INVOKABLE QString placeholder(const QString& kind) const;
    Q_INVOKABLE bool canSave(const QString& title) const;
    Q_INVOKABLE QString previewDetail(const QString& kind, const QDateTime& day, const QString& clock, int minutes,
                                      int guests, const QString& ownerName) const;
    Q_INVOKABLE bool save(const QString& kind, const QString& title, const QDateTime& day, int hour, int minute,
                          int minutes, int ownerID) const;

    // The store's tasks, then the demo tasks while demo data is on, as the search finds them.
    static QList<SearchTask> searchTasks();

    // Tells the views the day may have changed (the day watch does so at midnight and on waking).
    void refreshToday();

Q_SIGNALS:
    void changed();
    void todayChanged();

private:
    CalendarViews();
    void bump();
    // A change of the library's records: the views build their days again only when something
    // they show changed, not at each step of a record's processing.
    void recordsMaybeChanged();

    int m_revision = 0;
    QList<Item> m_records;
    QDateTime m_today;
};

} // namespace sorvel::proto

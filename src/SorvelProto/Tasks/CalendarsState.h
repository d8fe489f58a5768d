#pragma once

#include "Platform/Calendars/SystemEvent.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <map>
#include <memory>

class QQmlEngine;
class QJSEngine;

namespace sorvel::proto {

using platform::SystemEvent;

// The calendar events of each day, merged from the computer's calendars, Google and Yandex and
// kept per day until something clears the whole cache (a write, a mute of an online calendar).
// Files and servers are read in tasks of their own; a day not read yet answers nothing until its
// load lands. Main thread.
class CalendarsState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Grows with every change of what the events or the trouble line would answer.
    Q_PROPERTY(int revision READ revision NOTIFY changed)
    // The reminder lead, "за 5 минут" when none is stored.
    Q_PROPERTY(QString remind READ remind WRITE setRemind NOTIFY remindChanged)

public:
    using Source = std::function<QCoro::Task<QList<SystemEvent>>(QDateTime day)>;
    struct Sources {
        Source system;
        Source google;
        Source yandex;
        static Sources live();
    };

    static inline const QString remindKey = QStringLiteral("sorvel.proto.calendars.remind");

    explicit CalendarsState(Sources sources, QObject* parent = nullptr);
    ~CalendarsState() override;
    static CalendarsState& shared();
    static CalendarsState* create(QQmlEngine*, QJSEngine*);

    [[nodiscard]] int revision() const { return m_revision; }
    // The cached list of the day holding `day`, or nothing while its load starts or runs.
    QList<SystemEvent> events(const QDateTime& day);
    // The same as maps for the event rows: id, title, time, meta.
    Q_INVOKABLE QVariantList eventsForViews(const QDateTime& day);
    [[nodiscard]] bool cached(const QDate& day) const { return m_cache.count(day) > 0; }
    [[nodiscard]] bool loading(const QDate& day) const { return m_loading.contains(day); }
    // Empties the cache and the days being loaded; a load under way stores nothing and reads again.
    void clear();

    [[nodiscard]] QString remind() const;
    void setRemind(const QString& choice);

    // The trouble line for the day panel; empty when every source reads.
    Q_INVOKABLE QString troubleLine() const;
    // Tells the views the trouble line may read otherwise.
    void troubleMayHaveChanged();

    // Merged in source order, stable by start, the first of each "<time>|<lower-cased title>".
    static QList<SystemEvent> merge(const QList<SystemEvent>& system, const QList<SystemEvent>& google,
                                    const QList<SystemEvent>& yandex);
    static QString dedupeKey(const SystemEvent& event);
    // The facts line of an event row: "<n> участника" and the call service, else "Встреча".
    static QString meta(const SystemEvent& event);

Q_SIGNALS:
    void changed();
    void remindChanged();

private:
    QCoro::Task<> load(QDate day);

    Sources m_sources;
    std::map<QDate, QList<SystemEvent>> m_cache;
    QSet<QDate> m_loading;
    // Counts clearings: a load stores only what it read within one generation.
    quint64 m_generation = 0;
    int m_revision = 0;
    std::shared_ptr<bool> m_gone = std::make_shared<bool>(false);
};

// Which sources cannot be read though they should be, and the line that says so.
namespace CalendarTrouble {

// "Google", "Яндекс", "календари этого компьютера", in that order.
QStringList sources(bool googleFails, bool yandexFails, bool systemWithdrawn);
// Nothing for no source; else "Не удалось прочитать … . Возможно, доступ отозван - …".
QString line(const QStringList& sources);
// From the shared sources as they stand.
QStringList sources();

} // namespace CalendarTrouble
} // namespace sorvel::proto

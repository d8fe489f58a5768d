#pragma once

#include "SorvelProto/Tasks/TaskFile.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace sorvel::platform {
class SystemCalendars;
}

namespace sorvel::proto {

// Mirrors the task store's tasks into the calendars the user switched on, as 30-minute events at
// 10:00 on the task's day, remembering per task what it made in "proto-calendar-links.json".
// Callers return at once; the work of one task runs in order (a removal waits for the write before
// it), different tasks interleave. Main thread.
class CalendarWriter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool toSystem READ toSystem WRITE setToSystem NOTIFY toSystemChanged)
    Q_PROPERTY(bool toYandex READ toYandex WRITE setToYandex NOTIFY toYandexChanged)
    // The first problem of the latest write or removal; empty when it had none.
    Q_PROPERTY(QString failure READ failureText NOTIFY failureChanged)

public:
    struct Link {
        QString uid;
        std::optional<QString> systemEventID;
        std::optional<QString> yandexPath;
        // Left by a removal that did not finish: deleted again at the next launch.
        bool removed = false;
        bool operator==(const Link&) const = default;
    };
    using Links = std::map<int, Link>;

    static inline const QString fileName = QStringLiteral("proto-calendar-links.json");
    static inline const QString systemKey = QStringLiteral("sorvel.proto.calendars.write.system");
    static inline const QString yandexKey = QStringLiteral("sorvel.proto.calendars.write.yandex");

    // Over that computer source; `written` runs after every write and removal (the event cache).
    CalendarWriter(platform::SystemCalendars& system, std::function<void()> written,
                   QObject* parent = nullptr);
    ~CalendarWriter() override;
    static CalendarWriter& shared();
    static CalendarWriter* create(QQmlEngine*, QJSEngine*);

    [[nodiscard]] bool toSystem() const { return m_toSystem; }
    [[nodiscard]] bool toYandex() const { return m_toYandex; }
    void setToSystem(bool on);
    void setToYandex(bool on);
    [[nodiscard]] const std::optional<QString>& failure() const { return m_failure; }
    [[nodiscard]] QString failureText() const { return m_failure.value_or(QString()); }
    Q_INVOKABLE void clearFailure();
    [[nodiscard]] const Links& links() const { return m_links; }
    // True while some task's work is queued or running.
    [[nodiscard]] bool busy() const { return !m_queues.empty(); }

    void place(int id, const QString& title, const QDateTime& day, const QString& source);
    void move(int id, const QString& title, const QDateTime& day, const QString& source);
    void remove(int id);
    // Deletes again what removals left behind in an earlier run.
    void retryLeftovers();

    // 10:00 on the day in local time (the next existing minute in a clock change), else the day.
    static QDateTime start(const QDateTime& day);
    static QString note(const QString& source);
    static QString uidFor(int id, quint32 random);
    // Pretty, sorted keys, "/" as "\/".
    static QByteArray encode(const Links& links);
    // DecodingError on anything but an object of valid links.
    static Links decode(const QByteArray& bytes);
    // One member of the file, as an object of its one member; throws DecodingError on one it
    // cannot take.
    static std::pair<int, Link> linkFrom(const nlohmann::json& member);

Q_SIGNALS:
    void toSystemChanged();
    void toYandexChanged();
    void failureChanged();
    void idle();

private:
    using Step = std::function<QCoro::Task<>()>;
    void enqueue(int id, Step step);
    QCoro::Task<> drain(int id);
    QCoro::Task<> write(int id, QString title, QDateTime day, QString source, bool placing);
    QCoro::Task<> removal(int id);
    void finish(const QStringList& problems);
    void persist();

    platform::SystemCalendars& m_system;
    std::function<void()> m_written;
    TaskFile m_file;
    Links m_links;
    std::map<int, std::deque<Step>> m_queues;
    bool m_toSystem = false;
    bool m_toYandex = false;
    std::optional<QString> m_failure;
    std::shared_ptr<bool> m_gone = std::make_shared<bool>(false);
};

} // namespace sorvel::proto

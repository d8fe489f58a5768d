#include "SorvelProto/Tasks/CalendarWriter.h"

#include "Journal/Trace.h"
#include "Platform/Calendars/ICalendarText.h"
#include "Platform/Calendars/SystemCalendars.h"
#include "Services/Preferences.h"
#include "SorvelProto/Tasks/CalendarsState.h"
#include "SorvelProto/Tasks/GoogleCalendar.h"
#include "SorvelProto/Tasks/TaskJson.h"
#include "SorvelProto/Tasks/YandexCalendar.h"

#include <QJSEngine>
#include <QRandomGenerator>
#include <QTimer>

namespace sorvel::proto {

using Json = nlohmann::json;
using platform::SystemCalendars;

namespace {

constexpr int eventMinutes = 30;

QString problemOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const SorvelError& failure) {
        return failure.userText().isEmpty() ? failure.traceText() : failure.userText();
    } catch (const std::exception& other) {
        return QString::fromUtf8(other.what());
    }
}

bool isGone(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const SystemCalendars::WriteFailure& failure) {
        return failure.kind() == SystemCalendars::WriteFailure::Kind::gone;
    } catch (...) {
        return false;
    }
}

} // namespace

CalendarWriter::CalendarWriter(SystemCalendars& system, std::function<void()> written, QObject* parent)
    : QObject(parent)
    , m_system(system)
    , m_written(std::move(written))
    , m_file(fileName, QString(), QStringLiteral("календарь: "))
    , m_toSystem(Preferences::flag(systemKey, false))
    , m_toYandex(Preferences::flag(yandexKey, false)) {
    if (const std::optional<QByteArray> bytes = m_file.read()) {
        QList<std::pair<int, Link>> read;
        // Written pretty: each link's key on a line of its own, two spaces in.
        const bool damaged = m_file.decode(*bytes, true, {"\n  \"", 3, &StoreSalvage::beginsKey}, &linkFrom, read,
                                           QStringLiteral("Связи задач с календарём были повреждены"),
                                           QStringLiteral("связей: %1"));
        for (const auto& [id, link] : read) m_links[id] = link;
        // Kept aside first: the events the damaged file names stay findable.
        if (damaged) m_file.write(encode(m_links));
    }
}

CalendarWriter::~CalendarWriter() {
    *m_gone = true;
}

CalendarWriter& CalendarWriter::shared() {
    static CalendarWriter* writer = [] {
        auto* made = new CalendarWriter(SystemCalendars::shared(), [] { CalendarsState::shared().clear(); });
        QTimer::singleShot(0, made, [made] { made->retryLeftovers(); });
        return made;
    }();
    return *writer;
}

CalendarWriter* CalendarWriter::create(QQmlEngine*, QJSEngine*) {
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

void CalendarWriter::setToSystem(bool on) {
    Preferences::setFlag(systemKey, on);
    if (m_toSystem == on) return;
    m_toSystem = on;
    Q_EMIT toSystemChanged();
}

void CalendarWriter::setToYandex(bool on) {
    Preferences::setFlag(yandexKey, on);
    if (m_toYandex == on) return;
    m_toYandex = on;
    Q_EMIT toYandexChanged();
}

void CalendarWriter::clearFailure() {
    if (!m_failure) return;
    m_failure.reset();
    Q_EMIT failureChanged();
}

void CalendarWriter::place(int id, const QString& title, const QDateTime& day, const QString& source) {
    if (!m_toSystem && !m_toYandex) return;
    enqueue(id, [this, id, title, day, source] { return write(id, title, day, source, true); });
}

void CalendarWriter::move(int id, const QString& title, const QDateTime& day, const QString& source) {
    if (!m_toSystem && !m_toYandex) return;
    // A task never written is not placed by a move; one whose first write still runs is.
    if (!m_links.count(id) && !m_queues.count(id)) return;
    enqueue(id, [this, id, title, day, source] { return write(id, title, day, source, false); });
}

void CalendarWriter::remove(int id) {
    if (!m_links.count(id) && !m_queues.count(id)) return;
    enqueue(id, [this, id] { return removal(id); });
}

void CalendarWriter::retryLeftovers() {
    for (const auto& [id, link] : m_links)
        if (link.removed) remove(id);
}

void CalendarWriter::enqueue(int id, Step step) {
    const bool running = m_queues.count(id) > 0;
    m_queues[id].push_back(std::move(step));
    if (running) return;
    auto draining = drain(id);
    Q_UNUSED(draining);
}

QCoro::Task<> CalendarWriter::drain(int id) {
    const std::shared_ptr<bool> gone = m_gone;
    for (;;) {
        auto found = m_queues.find(id);
        if (found == m_queues.end() || found->second.empty()) break;
        Step step = std::move(found->second.front());
        auto running = step();
        co_await std::move(running);
        if (*gone) co_return;
        found = m_queues.find(id);
        if (found != m_queues.end()) found->second.pop_front();
        if (found != m_queues.end() && found->second.empty()) {
            m_queues.erase(found);
            break;
        }
    }
    if (m_queues.empty()) Q_EMIT idle();
}

QCoro::Task<> CalendarWriter::write(int id, QString title, QDateTime day, QString source, bool placing) {
    const std::shared_ptr<bool> gone = m_gone;
    const auto known = m_links.find(id);
    if (!placing && known == m_links.end()) co_return;
    Link link = known != m_links.end() ? known->second
                                       : Link{uidFor(id, QRandomGenerator::global()->generate()), {}, {}};
    const QDateTime at = start(day);
    const QString notes = note(source);
    QStringList problems;

    if (m_toSystem) {
        bool create = !link.systemEventID;
        if (link.systemEventID) {
            try {
                auto moving = m_system.moveEvent(*link.systemEventID, at, eventMinutes);
                co_await std::move(moving);
            } catch (...) {
                const std::exception_ptr error = std::current_exception();
                if (isGone(error))
                    create = true;
                else
                    problems.append(problemOf(error));
            }
            if (*gone) co_return;
        }
        if (create) {
            try {
                auto creating = m_system.createEvent(link.uid, title, at, eventMinutes, notes);
                link.systemEventID = co_await std::move(creating);
            } catch (...) {
                problems.append(problemOf(std::current_exception()));
                link.systemEventID.reset();
            }
            if (*gone) co_return;
        }
    }

    if (m_toYandex) {
        YandexCalendar& yandex = YandexCalendar::shared();
        const QByteArray ics = platform::ICalendarText::event(link.uid, title, at, eventMinutes, notes,
                                                              QDateTime::currentDateTimeUtc());
        std::optional<QString> path = link.yandexPath;
        if (!path) {
            if (const std::optional<RemoteCalendar> target = yandex.writeTarget())
                path = target->id + link.uid + QStringLiteral(".ics");
            else
                problems.append(YandexCalendar::message(std::make_exception_ptr(
                    YandexCalendar::Failure(YandexCalendar::Failure::Kind::noCalendarToWrite))));
        }
        if (path) {
            try {
                auto putting = yandex.putEvent(*path, ics);
                co_await std::move(putting);
                link.yandexPath = path;
            } catch (...) {
                problems.append(YandexCalendar::message(std::current_exception()));
            }
            if (*gone) co_return;
        }
    }

    m_links[id] = link;
    persist();
    finish(problems);
}

QCoro::Task<> CalendarWriter::removal(int id) {
    const std::shared_ptr<bool> gone = m_gone;
    const auto known = m_links.find(id);
    if (known == m_links.end()) co_return;
    Link link = known->second;
    QStringList problems;
    if (link.systemEventID) {
        try {
            auto removing = m_system.removeEvent(*link.systemEventID);
            co_await std::move(removing);
            link.systemEventID.reset();
        } catch (...) {
            problems.append(problemOf(std::current_exception()));
        }
        if (*gone) co_return;
    }
    if (link.yandexPath) {
        try {
            auto removing = YandexCalendar::shared().removeEvent(*link.yandexPath);
            co_await std::move(removing);
            link.yandexPath.reset();
        } catch (...) {
            problems.append(YandexCalendar::message(std::current_exception()));
        }
        if (*gone) co_return;
    }
    if (!link.systemEventID && !link.yandexPath) {
        m_links.erase(id);
    } else {
        link.removed = true;
        m_links[id] = link;
        Trace::write(
            Trace::Kind::failure,
            QStringLiteral("календарь: событие задачи %1 не удалилось, попробую при следующем запуске")
                .arg(id));
    }
    persist();
    finish(problems);
}

void CalendarWriter::finish(const QStringList& problems) {
    const std::optional<QString> first =
        problems.isEmpty() ? std::nullopt : std::optional<QString>(problems.first());
    if (first != m_failure) {
        m_failure = first;
        Q_EMIT failureChanged();
    }
    if (m_written) m_written();
}

void CalendarWriter::persist() {
    m_file.write(encode(m_links));
}

QDateTime CalendarWriter::start(const QDateTime& day) {
    const QDate date = day.toLocalTime().date();
    for (int minute = 0; minute <= 24 * 60 - 10 * 60 - 1; ++minute) {
        const QTime wanted = QTime(10, 0).addSecs(minute * 60);
        const QDateTime at(date, wanted);
        if (at.isValid() && at.time() == wanted && at.date() == date) return at;
    }
    return day;
}

QString CalendarWriter::note(const QString& source) {
    return QStringLiteral("Задача из разбора встречи «") + source + QStringLiteral("». Поставлена в SORVEL.");
}

QString CalendarWriter::uidFor(int id, quint32 random) {
    return QStringLiteral("sorvel-task-%1-%2").arg(id).arg(random);
}

QByteArray CalendarWriter::encode(const Links& links) {
    Json object = Json::object();
    for (const auto& [id, link] : links) {
        Json entry = {{"uid", link.uid.toStdString()}};
        if (link.systemEventID) entry["systemEventID"] = link.systemEventID->toStdString();
        if (link.yandexPath) entry["yandexPath"] = link.yandexPath->toStdString();
        if (link.removed) entry["removed"] = true;
        object[std::to_string(id)] = entry;
    }
    // "/" only ever stands inside strings here.
    return TaskJson::pretty(object).replace("/", "\\/");
}

std::pair<int, CalendarWriter::Link> CalendarWriter::linkFrom(const Json& member) {
    const auto corrupt = [] {
        return DecodingError(DecodingError::Kind::dataCorrupted, {}, QStringLiteral("Not a links object."));
    };
    if (!member.is_object() || member.size() != 1) throw corrupt();
    const auto& [key, value] = *member.items().begin();
    bool number = false;
    const int id = QString::fromStdString(key).toInt(&number);
    if (!number || !value.is_object()) throw corrupt();
    const auto text = [&value, &corrupt](const char* name) -> std::optional<QString> {
        const auto found = value.find(name);
        if (found == value.end()) return std::nullopt;
        if (!found->is_string()) throw corrupt();
        return QString::fromStdString(found->get<std::string>());
    };
    const std::optional<QString> uid = text("uid");
    if (!uid) throw corrupt();
    const auto removed = value.find("removed");
    return {id, Link{*uid, text("systemEventID"), text("yandexPath"),
                     removed != value.end() && removed->is_boolean() && removed->get<bool>()}};
}

CalendarWriter::Links CalendarWriter::decode(const QByteArray& bytes) {
    const Json object = TaskJson::parse(bytes);
    if (!object.is_object())
        throw DecodingError(DecodingError::Kind::dataCorrupted, {}, QStringLiteral("Not a links object."));
    Links links;
    for (const auto& [key, value] : object.items()) {
        const auto [id, link] = linkFrom(Json{{key, value}});
        links[id] = link;
    }
    return links;
}

} // namespace sorvel::proto

#include "Agent/AgentServices.h"
#include "Agent/AgentTools.h"
#include "Agent/PersonDossier.h"
#include "Design/DateName.h"
#include "Detail/TranscriptEdit.h"
#include "Library/Graphemes.h"
#include "Library/Library.h"
#include "Library/Title.h"
#include "Memory/MemoryEnvelope.h"
#include "People/People.h"
#include "People/SpeakerRoster.h"
#include "SorvelStorage/Blanks.h"
#include "Tasks/CalendarStore.h"
#include "Tasks/MeetingRhythm.h"

#include <QLocale>
#include <QSet>

namespace sorvel::proto::AgentTools {
namespace {

QDateTime startOfDay(const QDateTime& moment) {
    return QDateTime(moment.date(), QTime(0, 0));
}

QString weekday(const QDateTime& date) {
    return QLocale(QLocale::Russian).dayName(date.date().dayOfWeek(), QLocale::LongFormat);
}

QString daysNoun(qint64 k) {
    if (k % 10 == 1 && k % 100 != 11) return QStringLiteral("день");
    if (k % 10 >= 2 && k % 10 <= 4 && (k % 100 < 12 || k % 100 > 14)) return QStringLiteral("дня");
    return QStringLiteral("дней");
}

QString roleText(const PersonRole& role) {
    return role.project.isEmpty() ? role.title : role.title + QStringLiteral(" · ") + role.project;
}

QString rolesText(const QList<PersonRole>& roles) {
    QStringList texts;
    for (const PersonRole& role : roles) texts.append(roleText(role));
    return texts.join(QStringLiteral("; "));
}

// The registry name in lower case without its last min(length − 3, 2) characters; none for a
// name under three characters.
std::optional<QString> stem(const QString& name) {
    const QString lower = name.toLower();
    const int length = Graphemes::count(lower);
    if (length < 3) return std::nullopt;
    return Graphemes::prefix(lower, length - std::min(length - 3, 2));
}

bool matchesStem(const QString& query, const Person& person) {
    const auto personStem = stem(person.name);
    return personStem && !personStem->isEmpty() && query.toLower().contains(*personStem);
}

} // namespace

QString now() {
    const QDateTime moment = AgentServices::current().now();
    const QString current = weekday(moment) + QStringLiteral(", ") + DateName::format(moment, QStringLiteral("d MMMM")) +
                            QLatin1Char(' ') + QString::number(moment.date().year()) + QStringLiteral(", ") +
                            moment.toString(QStringLiteral("HH:mm"));
    const QDateTime tomorrow = startOfDay(moment).addDays(1);
    return current + QStringLiteral(". Завтра - ") + weekday(tomorrow) + QStringLiteral(", ") +
           DateName::format(tomorrow, QStringLiteral("d MMMM")) +
           QStringLiteral(". Сроки в инструментах подписаны расстоянием от сегодня.");
}

QString dayLabel(const QDateTime& date, const QDateTime& today) {
    const QDateTime d = startOfDay(date);
    const qint64 n = startOfDay(today).date().daysTo(d.date());
    QString relative;
    if (n == -1) relative = QStringLiteral("вчера");
    else if (n == 0) relative = QStringLiteral("сегодня");
    else if (n == 1) relative = QStringLiteral("завтра");
    else if (n >= 2) relative = QStringLiteral("через ") + QString::number(n) + QLatin1Char(' ') + daysNoun(n);
    else relative = QString::number(-n) + QLatin1Char(' ') + daysNoun(-n) + QStringLiteral(" назад");
    return DateName::format(d, QStringLiteral("d MMMM")) + QStringLiteral(" (") + weekday(d) + QStringLiteral(", ") +
           relative + QLatin1Char(')');
}

QString people() {
    return People::shared().reference().value_or(QStringLiteral("В реестре пока нет людей с должностями."));
}

QString person(const QString& name) {
    const People& registry = People::shared();
    std::optional<Person> found;
    for (const Person& candidate : registry.list()) {
        if (candidate.name.toLower() == name.toLower() || matchesStem(name, candidate)) {
            found = candidate;
            break;
        }
    }
    if (!found) return QStringLiteral("В реестре нет человека «") + name + QStringLiteral("».");
    QStringList lines{found->name};
    if (const QList<PersonRole> roles = registry.roles(found); !roles.isEmpty())
        lines.append(QStringLiteral("Должность: ") + rolesText(roles));
    const PersonDossier dossier = PersonDossier::build(*found);
    if (const auto line = SpeakerRoster::meetingsLine(dossier.meetings, dossier.lastDate)) lines.append(*line);
    if (dossier.lastItem)
        for (const Item& item : Library::shared().items())
            if (item.id == *dossier.lastItem) {
                lines.append(QStringLiteral("Последняя запись #") + QString::number(item.id) + QStringLiteral(": ") +
                             Title::shown(item.title));
                break;
            }
    const QDateTime now = AgentServices::current().now();
    const auto due = [&](const PersonDossier::Task& task) {
        if (!task.day) return QString();
        return (task.late ? QStringLiteral(" · срок был ") : QStringLiteral(" · срок ")) + dayLabel(*task.day, now);
    };
    for (const auto& task : dossier.theirs)
        lines.append(QStringLiteral("Его задача по разбору встречи ") + task.meeting +
                     QStringLiteral(", на контроле у пользователя: ") + task.text + due(task));
    for (const auto& task : dossier.mine)
        lines.append(QStringLiteral("Задача пользователя по разбору встречи ") + task.meeting +
                     QStringLiteral(", где он был (не обещание лично ему): ") + task.text + due(task));
    for (const QString& point : dossier.unresolved.mid(0, 3)) lines.append(point);
    for (const QString& decision : dossier.decided.mid(0, 3))
        lines.append(QStringLiteral("Решили в прошлый раз: ") + decision);
    return lines.join(QLatin1Char('\n'));
}

QString tasks(const QString& scope) {
    QList<ProtoTask> open;
    for (const ProtoTask& task : CalendarStore::shared().tasks())
        if (!task.done) open.append(task);
    std::stable_sort(open.begin(), open.end(),
                     [](const ProtoTask& a, const ProtoTask& b) { return a.day < b.day; });
    if (scope == QLatin1String("mine"))
        open.removeIf([](const ProtoTask& task) { return task.owner.id != Voice::meID; });
    else if (scope == QLatin1String("control"))
        open.removeIf([](const ProtoTask& task) { return task.owner.id == Voice::meID; });
    if (open.isEmpty()) return QStringLiteral("Открытых задач нет.");
    const QDateTime today = AgentServices::current().now();
    QStringList lines;
    for (const ProtoTask& task : open.mid(0, 30)) {
        QString line = QStringLiteral("- ") + task.title + QStringLiteral(" · срок ") + dayLabel(task.day, today);
        if (task.day < startOfDay(today)) line += QStringLiteral(" · ПРОСРОЧЕНО");
        line += QStringLiteral(" · ") +
                (task.owner.id == Voice::meID ? QStringLiteral("своя") : QStringLiteral("контроль: ") + task.owner.name);
        line += QStringLiteral(" · из «") + Title::shortTitle(task.source) + QStringLiteral("»");
        lines.append(line);
    }
    return lines.join(QLatin1Char('\n'));
}

QString meetings(const std::optional<QString>& person, int limit) {
    const Library& library = Library::shared();
    QList<Item> records;
    for (const Item& item : library.items())
        if (item.kind == ItemKind::recording) records.append(item);
    std::stable_sort(records.begin(), records.end(), [](const Item& a, const Item& b) { return a.date > b.date; });
    if (person && !person->isEmpty()) {
        for (const Person& candidate : People::shared().list()) {
            if (!matchesStem(*person, candidate)) continue;
            QSet<int> numbers;
            for (const auto& [record, voice] : library.clusters(candidate.id)) numbers.insert(record);
            records.removeIf([&](const Item& item) { return !numbers.contains(item.id); });
            break;
        }
    }
    if (records.isEmpty()) return QStringLiteral("Записей нет.");
    QStringList lines;
    for (const Item& item : records.mid(0, std::clamp(limit, 1, 20))) {
        QString line = QLatin1Char('#') + QString::number(item.id) + QStringLiteral(" · ") + Title::shown(item.title) +
                       QStringLiteral(" · ") + SpeakerRoster::day(item.date);
        QSet<QUuid> seen;
        QStringList names;
        for (const auto& [voice, id] : library.speakerTable(item.id)) {
            if (seen.contains(id)) continue;
            seen.insert(id);
            if (const auto found = People::shared().person(id)) names.append(found->name);
        }
        std::sort(names.begin(), names.end());
        if (!names.isEmpty()) line += QStringLiteral(" · ") + names.join(QStringLiteral(", "));
        lines.append(line);
    }
    return lines.join(QLatin1Char('\n'));
}

QString summary(int item) {
    const auto digest = Library::shared().summary(item);
    if (!digest) return QStringLiteral("У записи #") + QString::number(item) + QStringLiteral(" нет разбора.");
    QStringList lines{QStringLiteral("Главное: ") + digest->text};
    if (!digest->decisions.isEmpty()) lines.append(QStringLiteral("Решения: ") + digest->decisions.join(QStringLiteral("; ")));
    if (!digest->points.isEmpty()) lines.append(QStringLiteral("Ключевое: ") + digest->points.mid(0, 8).join(QStringLiteral("; ")));
    if (!digest->tasks.isEmpty()) lines.append(QStringLiteral("Задачи: ") + digest->tasks.join(QStringLiteral("; ")));
    return Graphemes::prefix(lines.join(QLatin1Char('\n')), 6000);
}

QString transcript(int item, int fromMinute, int chars) {
    const QList<Turn> turns = Library::shared().turns(item);
    if (turns.isEmpty()) return QStringLiteral("У записи #") + QString::number(item) + QStringLiteral(" нет расшифровки.");
    const int limit = std::clamp(chars, 300, 6000);
    const auto& edited = TranscriptEdit::shared().edited();
    QString gathered;
    int gatheredCount = 0;
    for (const Turn& turn : turns) {
        const auto ms = MemoryEnvelope::milliseconds(turn.time);
        if (ms ? *ms / 60000 < fromMinute : fromMinute >= 1) continue;
        QString speaker = turn.voice.name;
        if (turn.person)
            if (const auto found = People::shared().person(*turn.person); found && !trimmedOfSpacesAndTabs(found->name).isEmpty())
                speaker = found->name;
        const QString text = edited.contains(turn.id) ? edited.value(turn.id) : turn.text;
        const QString line = QLatin1Char('[') + turn.time + QStringLiteral("] ") + speaker + QStringLiteral(": ") + text +
                             QLatin1Char('\n');
        const int size = Graphemes::count(line);
        if (gatheredCount + size > limit) break;
        gathered += line;
        gatheredCount += size;
    }
    if (gathered.isEmpty()) return QStringLiteral("После ") + QString::number(fromMinute) + QStringLiteral("-й минуты реплик нет.");
    return gathered;
}

QString rhythm() {
    const QList<MeetingRhythm::Series> series = MeetingRhythm::series(MeetingRhythm::occurrences());
    if (series.isEmpty()) return QStringLiteral("Регулярных встреч по записям пока не видно (нужны три повтора).");
    QStringList lines;
    for (const MeetingRhythm::Series& one : series) lines.append(MeetingRhythm::line(one));
    return lines.join(QLatin1Char('\n'));
}

} // namespace sorvel::proto::AgentTools

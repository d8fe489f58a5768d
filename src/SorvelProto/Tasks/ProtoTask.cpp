#include "SorvelProto/Tasks/ProtoTask.h"

#include "SorvelProto/Design/Cal.h"

namespace sorvel::proto {

QVariantMap ProtoTask::forViews() const {
    return {{QStringLiteral("id"), id},
            {QStringLiteral("title"), title},
            {QStringLiteral("day"), day},
            {QStringLiteral("time"), time},
            {QStringLiteral("source"), source},
            {QStringLiteral("ownerID"), owner.id},
            {QStringLiteral("ownerName"), owner.name},
            {QStringLiteral("ownerColor"), owner.color},
            {QStringLiteral("done"), done},
            {QStringLiteral("inProgress"), inProgress}};
}

std::optional<ProtoTask> ProtoTask::fromViews(const QVariantMap& map) {
    if (!map.contains(QStringLiteral("id"))) return std::nullopt;
    ProtoTask task;
    task.id = map.value(QStringLiteral("id")).toInt();
    task.title = map.value(QStringLiteral("title")).toString();
    task.day = map.value(QStringLiteral("day")).toDateTime();
    task.time = map.value(QStringLiteral("time")).toString();
    task.source = map.value(QStringLiteral("source")).toString();
    task.owner = {map.value(QStringLiteral("ownerID")).toInt(), map.value(QStringLiteral("ownerName")).toString(),
                  map.value(QStringLiteral("ownerColor")).value<QColor>()};
    task.done = map.value(QStringLiteral("done")).toBool();
    task.inProgress = map.value(QStringLiteral("inProgress")).toBool();
    return task;
}

QVariantList forViews(const QList<ProtoTask>& tasks) {
    QVariantList out;
    out.reserve(tasks.size());
    for (const ProtoTask& task : tasks) out.append(task.forViews());
    return out;
}

namespace EntryKinds {

QString rawValue(EntryKind kind) {
    switch (kind) {
    case EntryKind::meeting: return QStringLiteral("Встреча");
    case EntryKind::task: return QStringLiteral("Задача");
    case EntryKind::note: return QStringLiteral("Заметка");
    }
    return {};
}

std::optional<EntryKind> fromRawValue(const QString& text) {
    for (const EntryKind kind : all)
        if (rawValue(kind) == text) return kind;
    return std::nullopt;
}

} // namespace EntryKinds

namespace TaskData {

QList<ProtoTask> madeOn(const QDateTime& day) {
    const QDateTime start = Cal::startOfDay(day);
    struct Row {
        int id;
        int offset;
        const char* time;
        const char* title;
        const char* source;
        const Voice& owner;
        bool done;
    };
    const Row rows[] = {
        {1, 0, "01:02", "Показать статью бюджета поддержки", "Разбор квартального плана", Voice::sampleTwo(), false},
        {2, 0, "00:31", "Согласовать третьего кандидата", "Разбор квартального плана", Voice::sampleOne(), true},
        {3, 1, "07:14", "Собрать закрывающие за июль", "Разговор с бухгалтером", Voice::me(), false},
        {4, 1, "12:40", "Ответить подрядчику по срокам", "Созвон с подрядчиком", Voice::me(), false},
        {5, 3, "03:55", "Прислать доступы к стенду", "Короткий синк по интеграции", Voice::sampleThree(), false},
        {6, 4, "22:10", "Финальный разговор с кандидатом", "Собеседование, второй этап", Voice::sampleOne(), false},
        {7, 5, "05:18", "Решить, что выносим на стратсессию", "Планёрка команды", Voice::me(), false},
        {8, 5, "18:02", "Подготовить демо публичных ссылок", "Демо для клиента", Voice::sampleTwo(), false},
        {9, 7, "04:29", "Закрыть четвёртого в поддержку", "Разбор квартального плана", Voice::sampleOne(), false},
        {10, -2, "09:41", "Свести цифры по каналам", "Отчёт по каналам", Voice::me(), true},
        {11, -3, "02:07", "Отдать правки по договору", "Договор-подряд", Voice::sampleThree(), true},
        {12, 6, "11:33", "Назначить ретро на пятницу", "Ретро спринта", Voice::me(), false},
    };
    QList<ProtoTask> tasks;
    for (const Row& row : rows)
        tasks.append({row.id, QString::fromUtf8(row.title), Cal::addDays(start, row.offset),
                      QString::fromUtf8(row.time), QString::fromUtf8(row.source), row.owner, row.done, false});
    return tasks;
}

const QList<ProtoTask>& tasks() {
    // Fixed at first use: a run past midnight does not move them.
    static const QList<ProtoTask> made = madeOn(Cal::clock()());
    return made;
}

QList<ProtoTask> tasks(const QDateTime& on) {
    const QDateTime day = Cal::startOfDay(on);
    QList<ProtoTask> found;
    for (const ProtoTask& task : tasks())
        if (Cal::startOfDay(task.day) == day) found.append(task);
    return found;
}

} // namespace TaskData

} // namespace sorvel::proto

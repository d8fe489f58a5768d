/*
 * Converts the console's server records and access phase into texts and QVariantMap rows that the
 * views draw without further decisions. The functions keep no state: AdminState holds the records,
 * filters them first and passes the result to the row builders. Each overview row carries a "kind"
 * that tells the view which other keys to expect, so a changed key or kind must be changed in the
 * view as well.
 */
#include "AdminScreens.h"

#include "Design/DateName.h"
#include "SorvelStorage/JsonCodec.h"

#include <QVariantMap>
#include <cmath>

namespace sorvel::proto {

QString AdminPhase::name() const {
    // With no default, the compiler can warn when a new case lacks a name. The return below covers
    // a value outside the enum.
    switch (kind) {
    case Case::failed:
        return QStringLiteral("failed");
    case Case::idle:
        return QStringLiteral("idle");
    case Case::checking:
        return QStringLiteral("checking");
    case Case::ready:
        return QStringLiteral("ready");
    case Case::denied:
        return QStringLiteral("denied");
    }
    return {};
}

namespace {

bool holds(const QString& text, const QString& foldedQuery) {
    // Only the text is folded here. The caller folds the query once before its loop, and an
    // unfolded query with capitals would find nothing.
    return text.toCaseFolded().contains(foldedQuery);
}

QVariantMap group(const QString& title) {
    return {{QStringLiteral("kind"), QStringLiteral("group")}, {QStringLiteral("title"), title}};
}

QVariantMap number(const QString& title, const QString& value, const QString& detail = {}) {
    return {{QStringLiteral("kind"), QStringLiteral("number")},
            {QStringLiteral("title"), title},
            {QStringLiteral("detail"), detail},
            {QStringLiteral("value"), value}};
}

QVariantMap status(const QString& title, const QString& detail, const QString& text, bool good) {
    // The tone follows the flag alone, so the text and the flag must be chosen from the same
    // condition, as queueRows does.
    return {{QStringLiteral("kind"), QStringLiteral("status")},
            {QStringLiteral("title"), title},
            {QStringLiteral("detail"), detail},
            {QStringLiteral("text"), text},
            {QStringLiteral("tone"), good ? QStringLiteral("good") : QStringLiteral("warn")}};
}

QString count(std::int64_t value) {
    return QString::number(value);
}

QVariantList queueRows(const api::AdminTranscriptionQueueResponse& queue) {
    const api::AdminTranscriptionMacMini& worker = queue.macMini;
    // A healthy worker shows its age even when lastError still holds something. An unhealthy one
    // shows that error, or the fixed words when it is empty.
    const QString workerDetail = worker.healthy ? QStringLiteral("Последний отклик ") + AdminOverview::ago(worker.ageSec)
                                 : !worker.lastError.isEmpty() ? worker.lastError
                                                               : QStringLiteral("Не отвечает");
    // The headline figure is the server's own depth, not a sum of the three parts shown in its
    // detail.
    const api::AdminTranscriptionQueueState& depths = queue.queue;
    return {status(QStringLiteral("Mac mini воркер"), workerDetail,
                   worker.healthy ? QStringLiteral("Работает") : QStringLiteral("Молчит"), worker.healthy),
            status(QStringLiteral("Redis"), queue.error.value_or(QStringLiteral("Очередь задач и кеш ответов")),
                   queue.redisAvailable ? QStringLiteral("Доступен") : QStringLiteral("Недоступен"),
                   queue.redisAvailable),
            number(QStringLiteral("В очереди"), count(depths.depth),
                   QStringLiteral("В работе %1, ждут %2, не удалось %3")
                       .arg(count(depths.processingDepth), count(depths.queuedDepth), count(depths.dlqDepth)))};
}

} // namespace

QString AdminDate::human(const std::optional<QString>& text, const QDateTime& now) {
    if (!text || text->isEmpty()) return QStringLiteral("-");
    const std::optional<QDateTime> moment = sorvel::json::parseIsoDate(*text);
    // Text that does not parse is shown unchanged, so an unexpected format stays visible instead
    // of turning into "-".
    if (!moment) return *text;
    const QDateTime local = moment->toLocalTime();
    const QString time = local.toString(QStringLiteral("HH:mm"));
    // Both sides are converted to local time before the days are compared. At UTC+3, 22:30Z on 1
    // May is 01:30 on 2 May, so it reads as today when the local date is 2 May.
    if (local.date() == now.toLocalTime().date()) return QStringLiteral("сегодня, ") + time;
    return DateName::format(local, QStringLiteral("d MMM")) + QStringLiteral(", ") + time;
}

QString AdminEmpty::title(const AdminPhase& phase) {
    switch (phase.kind) {
    case AdminPhase::Case::checking:
        return QStringLiteral("Спрашиваю сервер");
    case AdminPhase::Case::denied:
        return QStringLiteral("Сервер не дал доступ");
    case AdminPhase::Case::failed:
        return QStringLiteral("Не смог получить данные");
    // Ready lands here as well: access was granted, yet the screen has nothing to list, which is
    // neither a refusal nor a failure.
    case AdminPhase::Case::idle:
    case AdminPhase::Case::ready:
        break;
    }
    return QStringLiteral("Данных нет");
}

QString AdminEmpty::hint(const AdminPhase& phase) {
    switch (phase.kind) {
    case AdminPhase::Case::checking:
        return QStringLiteral("Секунду.");
    case AdminPhase::Case::denied:
        return QStringLiteral("Этот экран открыт только служебным учётным записям.");
    case AdminPhase::Case::failed:
        // The failure text was already shortened by AdminState::check, so it is passed through as
        // it is.
        return phase.text;
    case AdminPhase::Case::idle:
    case AdminPhase::Case::ready:
        break;
    }
    return QStringLiteral("Открой раздел ещё раз - спрошу сервер заново.");
}

// An infinite age has no whole number of hours: it reads as unknown.
QString AdminOverview::ago(std::optional<double> seconds) {
    // NaN needs its own test because it fails every comparison and would reach the integer
    // conversion below, which is undefined for NaN and infinity.
    if (!seconds || std::isnan(*seconds) || *seconds < 0 || std::isinf(*seconds))
        return QStringLiteral("неизвестно когда");
    const double age = *seconds;
    // Each unit runs to 90 of itself before the next takes over, and fractions are cut, not
    // rounded. 89.9 gives 89 seconds, 90 gives 1 minute, 5399 gives 89 minutes, and 5400 is 1.5
    // hours and gives 1.
    if (age < 90) return QString::number(qint64(std::trunc(age))) + QStringLiteral(" с назад");
    if (age < 5400) return QString::number(qint64(std::trunc(age / 60))) + QStringLiteral(" мин назад");
    return QString::number(qint64(std::trunc(age / 3600))) + QStringLiteral(" ч назад");
}

QVariantList AdminOverview::rows(const std::optional<api::AdminOverviewResponse>& overview,
                                 const std::optional<api::AdminTranscriptionQueueResponse>& queue) {
    // The overview decides whether there are rows at all: a queue report that arrived alone shows
    // nothing.
    if (!overview) return {};
    QVariantList rows{group(QStringLiteral("Расшифровка"))};
    // The queue is a separate request and may fail alone. A plain row then takes its place, so the
    // group title never stands over nothing.
    if (queue)
        rows += queueRows(*queue);
    else
        rows.append(QVariantMap{{QStringLiteral("kind"), QStringLiteral("plain")},
                                {QStringLiteral("title"), QStringLiteral("Очередь расшифровки")},
                                {QStringLiteral("detail"), QStringLiteral("Сервер не ответил на этот запрос")}});
    rows.append(group(QStringLiteral("Люди")));
    rows.append(number(QStringLiteral("Всего"), count(overview->users)));
    rows.append(number(QStringLiteral("Из них служебных"), count(overview->staffUsers)));
    rows.append(group(QStringLiteral("Настройка")));
    // Active ones come first, then the total: 2 active plans of 3 read "2 из 3".
    rows.append(number(QStringLiteral("Тарифы"), count(overview->activePlans) + QStringLiteral(" из ") + count(overview->plans)));
    rows.append(
        number(QStringLiteral("Промпты"), count(overview->activePrompts) + QStringLiteral(" из ") + count(overview->prompts)));
    // The provider is a name and not a figure, so the row has its own kind and no detail key.
    rows.append(QVariantMap{{QStringLiteral("kind"), QStringLiteral("text")},
                            {QStringLiteral("title"), QStringLiteral("Провайдер модели")},
                            {QStringLiteral("value"), overview->llmProvider}});
    rows.append(number(QStringLiteral("Событий в журнале"), count(overview->auditEvents)));
    return rows;
}

QList<api::AdminUserResponse> AdminUsers::filtered(const QList<api::AdminUserResponse>& users, const QString& query) {
    // Only a truly empty query skips the search. The query is not trimmed, so a single space keeps
    // just the users whose email or name contains a space.
    if (query.isEmpty()) return users;
    const QString folded = query.toCaseFolded();
    QList<api::AdminUserResponse> kept;
    // Matches keep the server's order, and a user found by both email and name is added once.
    for (const api::AdminUserResponse& user : users)
        if (holds(user.email, folded) || holds(user.name, folded)) kept.append(user);
    return kept;
}

QVariantList AdminUsers::rows(const QList<api::AdminUserResponse>& users) {
    QVariantList rows;
    // The plan is shown in capitals but tested in lower case, so "Free" and "FREE" both set the
    // free flag whatever spelling the server uses.
    for (const api::AdminUserResponse& user : users)
        rows.append(QVariantMap{{QStringLiteral("id"), user.id},
                                {QStringLiteral("email"), user.email},
                                {QStringLiteral("name"), user.name},
                                {QStringLiteral("plan"), user.plan.toUpper()},
                                {QStringLiteral("free"), user.plan.toLower() == QLatin1String("free")},
                                {QStringLiteral("lastLogin"), AdminDate::human(user.lastLogin)}});
    return rows;
}

QList<AdminPrompts::Prompt> AdminPrompts::filtered(const QList<Prompt>& prompts, const QString& query) {
    if (query.isEmpty()) return prompts;
    const QString folded = query.toCaseFolded();
    QList<Prompt> kept;
    // In the list from AdminState::prompts, first is the key and second the prompt's text, so
    // "summary" finds prompts by key.
    for (const Prompt& prompt : prompts)
        if (holds(prompt.first, folded) || holds(prompt.second, folded)) kept.append(prompt);
    return kept;
}

QVariantList AdminAudit::rows(const QList<api::AdminAuditLogResponse>& entries) {
    QVariantList rows;
    // The object column joins type and id with one space, and the id is passed on as a string.
    for (const api::AdminAuditLogResponse& entry : entries)
        rows.append(QVariantMap{{QStringLiteral("id"), QString::number(entry.id)},
                                {QStringLiteral("when"), AdminDate::human(entry.createdAt)},
                                {QStringLiteral("action"), entry.action},
                                {QStringLiteral("object"), entry.objectType + QLatin1Char(' ') + entry.objectID},
                                {QStringLiteral("actor"), entry.actorEmail}});
    return rows;
}

} // namespace sorvel::proto

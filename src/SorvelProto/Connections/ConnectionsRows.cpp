#include "ConnectionsRows.h"

#include "Memory/MemoryList.h"

#include <QRegularExpression>

namespace sorvel::proto::ConnectionsRows {
namespace {

const QString dot = QStringLiteral(" · ");

// ISO 8601 internet date-time, with or without fractional seconds.
std::optional<QDateTime> internetDate(const QString& text, bool fractional) {
    static const QRegularExpression withFraction(QStringLiteral(
        "^([0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2})\\.([0-9]+)(Z|[+-][0-9]{2}:[0-9]{2})$"));
    static const QRegularExpression whole(
        QStringLiteral("^([0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2})(Z|[+-][0-9]{2}:[0-9]{2})$"));
    QString normal;
    if (fractional) {
        const QRegularExpressionMatch match = withFraction.match(text);
        if (!match.hasMatch()) return std::nullopt;
        normal = match.captured(1) + QLatin1Char('.') + (match.captured(2) + QStringLiteral("00")).left(3) +
                 match.captured(3);
    } else {
        if (!whole.match(text).hasMatch()) return std::nullopt;
        normal = text;
    }
    const QDateTime parsed = QDateTime::fromString(normal, Qt::ISODateWithMs);
    if (!parsed.isValid()) return std::nullopt;
    return parsed;
}

QString rights(const QStringList& scopes) {
    const bool read = scopes.contains(QStringLiteral("memory:read"));
    const bool append = scopes.contains(QStringLiteral("memory:append"));
    if (read && append) return QStringLiteral("ищет и читает, добавляет заметки");
    if (read) return QStringLiteral("только ищет и читает");
    if (append) return QStringLiteral("только добавляет заметки");
    return QStringLiteral("без прав");
}

} // namespace

std::optional<QString> when(const std::optional<QString>& text, const QDateTime& now, const QTimeZone& zone) {
    if (!text || text->isEmpty()) return std::nullopt;
    QString rewritten = *text;
    rewritten.replace(QLatin1Char(' '), QLatin1Char('T'));
    std::optional<QDateTime> moment = internetDate(rewritten, true);
    if (!moment) moment = internetDate(rewritten, false);
    if (!moment) moment = internetDate(rewritten.left(19) + QLatin1Char('Z'), false);
    if (!moment) return std::nullopt;
    const QDateTime local = moment->toTimeZone(zone);
    const QString time = local.time().toString(QStringLiteral("HH:mm"));
    if (local.date() == now.toTimeZone(zone).date()) return QStringLiteral("сегодня в ") + time;
    return MemoryList::day(*text, zone) + QStringLiteral(", ") + time;
}

QString assistantDetail(Assistant assistant, const std::optional<ConnectionItem>& key, const QDateTime& now,
                        const QTimeZone& zone) {
    const QString name = Assistants::title(assistant);
    if (!key) {
        switch (assistant) {
        case Assistant::claudeCode:
            return QStringLiteral("Ключ ляжет в его настройки сам. Потом перезапусти Claude Code: память "
                                  "появится в списке серверов как sorvel.");
        case Assistant::codex:
            return QStringLiteral("Ключ ляжет в его настройки сам. Потом перезапусти Codex: память появится "
                                  "среди серверов MCP как sorvel.");
        case Assistant::cursor:
            return QStringLiteral("Ключ ляжет в его настройки сам. Потом перезапусти Cursor: память появится "
                                  "среди серверов MCP как sorvel.");
        default:
            return {};
        }
    }
    QStringList parts{QStringLiteral("ключ только на чтение")};
    if (const auto issued = when(key->createdAt, now, zone)) parts.append(QStringLiteral("выдан ") + *issued);
    if (const auto called = when(key->lastToolAt, now, zone))
        parts.append(QStringLiteral("последний вызов ") + *called);
    else
        parts.append(QStringLiteral("перезапусти ") + name +
                     QStringLiteral(" и спроси его что-нибудь из своей памяти"));
    return parts.join(dot);
}

Status keyStatus(const ConnectionItem& key) {
    if (key.lastToolAt) return {QStringLiteral("Работает"), QStringLiteral("good")};
    return {QStringLiteral("Ключ выдан"), QStringLiteral("neutral")};
}

Status connectionStatus(const ConnectionItem& item) {
    if (item.lastToolAt) return {QStringLiteral("Работает"), QStringLiteral("good")};
    if (item.kind == QStringLiteral("key"))
        return {QStringLiteral("Ключ выдан, вызовов ещё не было"), QStringLiteral("neutral")};
    return {QStringLiteral("Вход выполнен, вызовов ещё не было"), QStringLiteral("neutral")};
}

QString connectionDetail(const ConnectionItem& item, const QDateTime& now, const QTimeZone& zone) {
    QString first = rights(item.scopes);
    if (item.kind == QStringLiteral("key")) first = QStringLiteral("ключ на этом компьютере") + dot + first;
    QStringList parts{first};
    if (const auto made = when(item.createdAt, now, zone)) parts.append(QStringLiteral("подключён ") + *made);
    if (const auto called = when(item.lastToolAt, now, zone))
        parts.append(QStringLiteral("последний вызов ") + *called);
    else
        parts.append(
            QStringLiteral("проверь связь из самого помощника: спроси его что-нибудь из своей памяти"));
    return parts.join(dot);
}

QString content(bool failed, bool anyItems, bool anyActive, bool loaded) {
    if (failed && !anyItems) return QStringLiteral("failure");
    if (anyActive) return QStringLiteral("list");
    return loaded ? QStringLiteral("empty") : QStringLiteral("asking");
}

QString checked(const QDateTime& checkedAt, const QDateTime& now, const QTimeZone& zone) {
    const QString stamp = checkedAt.toUTC().toString(Qt::ISODate);
    const std::optional<QString> label = when(stamp, now, zone);
    return label ? QStringLiteral("проверено ") + *label : QStringLiteral("проверено");
}

} // namespace sorvel::proto::ConnectionsRows

#pragma once

#include "AdminPhase.h"
#include "SorvelAPI/AdminAPI/AdminConsoleRecords.h"

#include <QDateTime>
#include <QVariantList>
#include <utility>

// What the console's screens show, decided here so that it can be tested without a window.
namespace sorvel::proto {

namespace AdminDate {
// "-" for no time; "сегодня, HH:mm" or "d MMM, HH:mm" in the system's zone for an ISO 8601 time
// with a zone (with or without a fraction); any other text as the server sent it.
QString human(const std::optional<QString>& text, const QDateTime& now = QDateTime::currentDateTime());
} // namespace AdminDate

namespace AdminEmpty {
QString title(const AdminPhase& phase);
QString hint(const AdminPhase& phase);
} // namespace AdminEmpty

namespace AdminOverview {
// The heartbeat's age in words: "30 с назад", "89 мин назад", "2 ч назад", "неизвестно когда".
QString ago(std::optional<double> seconds);
// The overview's rows in order, each a map with "kind": "group" (title), "status" (title, detail,
// text, tone), "number" (title, detail, value), "text" (title, value) or "plain" (title, detail).
// Empty without an overview.
QVariantList rows(const std::optional<api::AdminOverviewResponse>& overview,
                  const std::optional<api::AdminTranscriptionQueueResponse>& queue);
} // namespace AdminOverview

// The list filters: an empty query keeps everything; otherwise the items whose first or second
// text holds the query, case folded.
namespace AdminUsers {
QList<api::AdminUserResponse> filtered(const QList<api::AdminUserResponse>& users, const QString& query);
// {id, email, name, plan (in capitals), free, lastLogin}.
QVariantList rows(const QList<api::AdminUserResponse>& users);
} // namespace AdminUsers

namespace AdminPrompts {
using Prompt = std::pair<QString, QString>;
QList<Prompt> filtered(const QList<Prompt>& prompts, const QString& query);
} // namespace AdminPrompts

namespace AdminAudit {
// {id, when, action, object, actor}.
QVariantList rows(const QList<api::AdminAuditLogResponse>& entries);
} // namespace AdminAudit

} // namespace sorvel::proto

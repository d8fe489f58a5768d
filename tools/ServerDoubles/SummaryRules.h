#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>

namespace sorvel::doubles::SummaryRules {

// The summariser's result for a transcript, built by plain rules so the same words always give
// the same answer: the opening sentences make the digest and the key points, sentences that say
// something was agreed ("решили", "договорились") the decisions, sentences that ask for work
// ("нужно", "надо", "сделать", "до пятницы") the tasks, with the deadline they name as "due".
// The shape is the server's: {"summary", "title", "key_points", "decisions", "action_items"}.
nlohmann::json result(const QString& title, const QString& text);

// The text's sentences, each trimmed, a speaker's "Имя:" before it dropped, an over-long one cut
// at a word with "…".
QStringList sentences(const QString& text);

// The words it counts as the work it did, as the server's "total_tokens".
int tokens(const QString& text, const nlohmann::json& result);

} // namespace sorvel::doubles::SummaryRules

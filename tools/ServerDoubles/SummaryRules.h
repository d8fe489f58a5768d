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
// A task the recording's owner ("Ты:") takes in the first person names "я" as its owner; a deadline
// that names a day also gives that day as "due_date", counted from today.
// The shape is the server's: {"summary", "title", "key_points", "decisions", "action_items"}.
nlohmann::json result(const QString& title, const QString& text, const QDate& today = QDate::currentDate());

// The day a deadline phrase names, counted from today: the next such weekday (a week on for
// today's own), tomorrow, today for "до конца дня", Friday for the week's end, the month's last
// day; nothing for any other phrase.
std::optional<QDate> dueDay(const QString& phrase, const QDate& today);

// The text's sentences, each trimmed, a speaker's "Имя:" before it dropped, an over-long one cut
// at a word with "…".
QStringList sentences(const QString& text);

// The words it counts as the work it did, as the server's "total_tokens".
int tokens(const QString& text, const nlohmann::json& result);

} // namespace sorvel::doubles::SummaryRules

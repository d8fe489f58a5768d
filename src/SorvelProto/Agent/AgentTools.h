#pragma once

#include "Services/AgentPrivacyScope.h"
#include "SorvelAPI/APIEndpoint.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>

namespace sorvel::proto::AgentTools {

// One catalog entry: the function the model calls, the instruction it reads, its parameters.
struct Tool {
    QString name;
    QString description;
    nlohmann::json parameters;
};

// The sixteen tools in catalog order.
const QList<Tool>& all();
// The entries the scope admits, in catalog order, as {"type":"function","function":{…}}.
nlohmann::json catalog(const AgentPrivacyScope& scope);
// Runs one tool call of the model; every refusal and failure is a text answer.
QCoro::Task<QString> run(QString name, QString arguments, AgentPrivacyScope scope);

// ---- Reading the model's arguments ----
// Text only when the value is a JSON string.
std::optional<QString> text(const nlohmann::json& arguments, const char* key);
// A whole number within ±2^53 (so 2.5, 1e300 and "7" count as missing).
std::optional<qint64> integer(const nlohmann::json& arguments, const char* key);
// An int argument: a whole number within the int range.
std::optional<int> smallInteger(const nlohmann::json& arguments, const char* key);
// White space and line breaks off both ends.
QString trimmed(const QString& text);

// ---- Memory (the server's) ----
struct SeenSource {
    QString title;
    QString day;
    friend bool operator==(const SeenSource&, const SeenSource&) = default;
};
// The per-turn state the search fills and the turn empties.
std::map<qint64, SeenSource>& seenSources();
std::map<qint64, QString>& seenQuotes();
QStringList& turnWarnings();
void rememberWarnings(const QStringList& warnings);
// "lexical_q", "semantic_q", "limit"; none when either query is blank.
std::optional<QList<api::APIQueryItem>> memorySearchQueryItems(const nlohmann::json& arguments);
QCoro::Task<QString> searchMemory(nlohmann::json arguments);
QCoro::Task<QString> memorySource(nlohmann::json arguments);

// ---- Local knowledge ----
QString now();
// "5 марта (среда, через 2 дня)".
QString dayLabel(const QDateTime& date, const QDateTime& today);
QString person(const QString& name);
QString tasks(const QString& scope);
QString meetings(const std::optional<QString>& person, int limit);
QString summary(int item);
QString transcript(int item, int fromMinute, int chars);
QString rhythm();
QString people();

// ---- Live and action ----
QString callPeers();
QString captions(int chars, const AgentPrivacyScope& scope);
QString openRecord(int item, std::optional<int> second);
QString postCard(const nlohmann::json& arguments);
QString draftMessage(const nlohmann::json& arguments);
QString addTask(const nlohmann::json& arguments);

} // namespace sorvel::proto::AgentTools

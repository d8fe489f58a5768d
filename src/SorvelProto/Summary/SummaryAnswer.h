#pragma once

#include "SorvelProto/Summary/SummaryResult.h"

#include <QByteArray>
#include <nlohmann/json_fwd.hpp>

namespace sorvel::proto::SummaryAnswer {

// The summariser's answer from its raw bytes, read leniently: a JSON object whose "result"
// object gives the summary, title, key points, decisions and action items, and whose "usage"
// and "model" give the cost. Nothing when the bytes are no such object, or when the result
// carries no summary, point, decision or action (a title alone is no result). Never throws.
std::optional<SummaryResult> read(const QByteArray& body);

// A list of texts: strings as they are, objects by their "text", else "title"; each trimmed,
// empty ones and other elements dropped. Anything but an array gives none.
QStringList strings(const nlohmann::json* value);
// Action items from strings and objects ("text", else "title"; "assignee" and "due" trimmed,
// absent when blank). Anything but an array gives none.
std::vector<meetings::MeetingImportSummaryActionItem> items(const nlohmann::json* value);
// The "due_date" of each object that has a "text", as local midnight of that day; a later
// element of the same text wins. Anything but an array gives none.
std::map<QString, QDateTime> dates(const nlohmann::json* value);

} // namespace sorvel::proto::SummaryAnswer

#pragma once

#include "Search/Found.h"

#include <QString>

namespace sorvel::proto::SearchPopupRules {

// Rows the popup lists at most, whatever the number of results.
inline constexpr int maxRows = 8;

// What stands below the field row.
enum class Body { rows, empty, none };

// The rows listed for this many results, and the lines between them (none after the last).
int shownRows(int results);
int separators(int results);
// Rows when there are results; else the empty state once the query as typed has 2 characters;
// else nothing.
Body body(const QString& query, int results);
// The count of all results stands beside a field that is not empty.
bool showsCount(const QString& query);
QString emptyTitle();
// "По запросу «<query as typed>» - ни в записях, ни в расшифровках"
QString emptyText(const QString& query);
// The opacity of ink under a row: the selection and the hovered row are tinted alike.
double rowTint(bool active, bool hovering);
// The kind's symbol takes the accent on the selected row.
bool accentSymbol(bool active);
QString symbol(FoundKind kind);
QString label(FoundKind kind);

} // namespace sorvel::proto::SearchPopupRules

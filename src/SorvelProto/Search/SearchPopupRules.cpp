/*
 * Holds the search popup's display decisions as pure functions of the query, the result count and
 * the row's state. The listed rows are capped in shownRows, and separators builds on that cap, so
 * the two agree.
 */
#include "Search/SearchPopupRules.h"

#include "Library/SearchText.h"

#include <algorithm>

namespace sorvel::proto::SearchPopupRules {

int shownRows(int results) {
    return std::clamp(results, 0, maxRows);
}

int separators(int results) {
    // 20 results give 8 rows and 7 lines; without results the lower bound turns -1 into 0.
    return std::max(shownRows(results) - 1, 0);
}

Body body(const QString& query, int results) {
    // Results win over the query's length, so rows stay up even while the query is short.
    if (results > 0) return Body::rows;
    if (SearchText::graphemes(query) >= 2) return Body::empty;
    return Body::none;
}

bool showsCount(const QString& query) {
    return !query.isEmpty();
}

QString emptyTitle() {
    return QStringLiteral("Ничего не нашлось");
}

QString emptyText(const QString& query) {
    return QStringLiteral("По запросу «") + query + QStringLiteral("» - ни в записях, ни в расшифровках");
}

double rowTint(bool active, bool hovering) {
    return active || hovering ? 0.10 : 0.0;
}

bool accentSymbol(bool active) {
    return active;
}

QString symbol(FoundKind kind) {
    switch (kind) {
    case FoundKind::record: return QStringLiteral("waveform");
    case FoundKind::note: return QStringLiteral("doc.text");
    case FoundKind::task: return QStringLiteral("checkmark.square");
    case FoundKind::chat: return QStringLiteral("bubble.left");
    case FoundKind::setting: return QStringLiteral("gearshape");
    }
    // Reached only by a value outside the enum; a new kind needs a case here and in label.
    return {};
}

QString label(FoundKind kind) {
    switch (kind) {
    case FoundKind::record: return QStringLiteral("ЗАПИСЬ");
    case FoundKind::note: return QStringLiteral("ЗАМЕТКА");
    case FoundKind::task: return QStringLiteral("ЗАДАЧА");
    case FoundKind::chat: return QStringLiteral("ЧАТ");
    case FoundKind::setting: return QStringLiteral("НАСТРОЙКИ");
    }
    return {};
}

} // namespace sorvel::proto::SearchPopupRules

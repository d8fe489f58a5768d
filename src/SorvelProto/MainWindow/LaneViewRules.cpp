/*
 * Turns the record lane's data into what it shows: the content kind, day groups, status lines,
 * glyphs, the record button's face and the skeleton. The functions keep no state between calls;
 * each answer comes from its arguments. Several pairs must stay in step: libraryEmpty() supplies
 * the last argument of content(), offersRetry() has to agree with the text subtitle() picks, and
 * listsParticipants() decides which hint disclosureHint() gives.
 */
#include "MainWindow/LaneViewRules.h"

#include "SorvelProto/Design/DateName.h"

#include <QHash>
#include <cmath>

namespace sorvel::proto::LaneViewRules {

// LaneModel hands these names to QML as its content property, so a renamed string also changes
// what QML has to compare with.
QString caseName(Content content) {
    switch (content) {
    case Content::skeleton: return QStringLiteral("skeleton");
    case Content::list: return QStringLiteral("list");
    case Content::noResults: return QStringLiteral("noResults");
    case Content::emptyLibrary: return QStringLiteral("emptyLibrary");
    case Content::noFilterResults: return QStringLiteral("noFilterResults");
    }
    // The switch has no default, so a compiler can warn when a new case lacks a name; a value
    // outside the enum gives an empty string.
    return {};
}

// Notes count only under favourites: with no records and 5 notes the library is not empty there,
// yet it is under the other filters.
bool libraryEmpty(bool noRecords, Filter filter, int notesTotal) {
    return noRecords && (filter != Filter::favourites || notesTotal == 0);
}

// The order of the tests decides. Loading comes first, since lists not yet filled would otherwise
// read as an empty library. The query comes before the filter, so a search that finds nothing
// under Filter::all gives noResults, not emptyLibrary. One favourite note is enough for list, even
// with no items.
Content content(LaneState state, bool noItems, bool noFavouriteNotes, const QString& query,
                Filter filter, bool libraryIsEmpty) {
    if (state == LaneState::firstLoad) return Content::skeleton;
    if (!noItems || !noFavouriteNotes) return Content::list;
    if (!query.isEmpty()) return Content::noResults;
    if (filter == Filter::all || libraryIsEmpty) return Content::emptyLibrary;
    return Content::noFilterResults;
}

// Makes one pass and keeps the items' order within a group. Items dated today, yesterday, today
// give two groups: today with two items, then yesterday with one. The input need not be sorted.
QList<DayGroup> grouped(const QList<Item>& items, const QDateTime& now) {
    QList<DayGroup> groups;
    // Maps a day name to its index in groups. An index stays good when append() moves the list's
    // storage, where a pointer to a group would not.
    QHash<QString, qsizetype> at;
    // Each day is named once: the lane groups its whole list at every change of a record.
    const QDate thisDay = DateName::localDay(now);
    QHash<QDate, QString> names;
    for (const Item& item : items) {
        const QDate local = DateName::localDay(item.date);
        auto named = names.constFind(local);
        if (named == names.constEnd()) named = names.insert(local, DateName::humanDay(local, thisDay));
        const QString& day = *named;
        auto found = at.constFind(day);
        if (found == at.constEnd()) {
            // The size is read before the append, so it is the index the new group is about to
            // get.
            found = at.insert(day, groups.size());
            groups.append({day, {}});
        }
        groups[*found].items.append(item);
    }
    return groups;
}

bool rowSelected(Route route, int selected, int id, bool favouriteNoteShown) {
    return route == Route::library && selected == id && !favouriteNoteShown;
}

// The first match wins: search hit, badge, kind. Both switches leave out a default, and only a
// badge of none reaches the second one, so a note being transcribed shows its progress rather than
// "Заметка".
std::optional<QString> subtitle(const std::optional<QString>& hit, const Item& item) {
    if (hit) return hit;
    switch (item.badge.kind) {
    case ItemBadge::Kind::working:
        // Negative progress means no percentage is known, so none is printed; 0 still gives
        // "Расшифровываю, 0%".
        if (item.badge.progress < 0) return QStringLiteral("Расшифровываю");
        return QStringLiteral("Расшифровываю, ") + QString::number(item.badge.progress) + u'%';
    case ItemBadge::Kind::finalizing: return QStringLiteral("Завершаю расшифровку");
    case ItemBadge::Kind::summary: return QStringLiteral("Саммари готово");
    case ItemBadge::Kind::failed: return QStringLiteral("Расшифровка не удалась - повторить");
    case ItemBadge::Kind::none: break;
    }
    switch (item.kind) {
    case ItemKind::note: return QStringLiteral("Заметка");
    case ItemKind::document: return QStringLiteral("Документ");
    case ItemKind::link:
        if (!item.inMemory) return QStringLiteral("Ссылка · не в ответах");
        return std::nullopt;
    case ItemKind::recording: return std::nullopt;
    }
    return std::nullopt;
}

// A search hit takes the place of the failure text in subtitle(), so the retry must vanish with
// it; otherwise a click on a transcript line would start a transcription.
bool offersRetry(const std::optional<QString>& hit, const Item& item) {
    return !hit && item.badge.kind == ItemBadge::Kind::failed;
}

std::optional<QString> madeGlyph(const std::optional<QString>& madeOn) {
    if (!madeOn) return std::nullopt;
    if (*madeOn == QLatin1String("phone")) return QStringLiteral("iphone");
    if (*madeOn == QLatin1String("mac") || *madeOn == QLatin1String("linux")) return QStringLiteral("desktopcomputer");
    return std::nullopt;
}

bool drawsPips(const Item& item) {
    return (item.kind == ItemKind::recording || item.kind == ItemKind::link) && !item.shares.isEmpty();
}

QString kindSymbol(ItemKind kind) {
    switch (kind) {
    case ItemKind::recording: return QStringLiteral("waveform");
    case ItemKind::note: return QStringLiteral("doc.text");
    case ItemKind::document: return QStringLiteral("doc.richtext");
    case ItemKind::link: return QStringLiteral("link");
    }
    return {};
}

// Stricter than drawsPips(): a recording with a single share draws pips but lists no participants.
bool listsParticipants(const Item& item) {
    return (item.kind == ItemKind::recording || item.kind == ItemKind::link) && item.shares.size() >= 2;
}

QString disclosureHint(const Item& item) {
    return listsParticipants(item) ? QStringLiteral("Участники и действия") : QStringLiteral("Действия файла");
}

// 0.125 gives 12.5 and so 13, while 0.002 rounds to 0 and is lifted to 1. Because of that floor
// and the rounding, the percentages of one record may not add up to 100.
int sharePercent(double weight) {
    // std::round rounds halves away from zero.
    return std::max(1, int(std::round(weight * 100)));
}

// Recording is tested first, so it wins if both flags are set. The last two values are accentDot
// and stops, in that order.
RecordFace recordFace(bool isRecording, bool startingRecording) {
    if (isRecording) return {RecordFace::State::recording, QStringLiteral("ОСТАНОВИТЬ ЗАПИСЬ"), true, true};
    if (startingRecording) return {RecordFace::State::starting, QStringLiteral("ЗАПУСКАЮ…"), false, false};
    return {RecordFace::State::idle, QStringLiteral("Записать созвон").toUpper(), false, false};
}

QList<SkeletonRow> skeleton() {
    QList<SkeletonRow> rows;
    // The pips run 1, 2, 3 and the widths alternate 180, 130, so a pair repeats only after six
    // rows: the seventh row is again 1 pip and 180.
    for (int i = 0; i < 7; ++i) rows.append({i % 3 + 1, i % 2 == 0 ? 180 : 130});
    return rows;
}

QString noResultsText(const QString& query) {
    return QStringLiteral("По запросу «") + query + QStringLiteral("» - ни в названиях, ни в расшифровках");
}

} // namespace sorvel::proto::LaneViewRules

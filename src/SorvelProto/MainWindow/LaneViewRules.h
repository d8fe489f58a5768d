#pragma once

#include "Library/Item.h"
#include "Services/Navigation.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace sorvel::proto::LaneViewRules {

// What fills the lane between its bars and the record button.
enum class Content { skeleton, list, noResults, emptyLibrary, noFilterResults };
QString caseName(Content content);

// The library counts as empty when it has no records and, under favourites, no notes either.
bool libraryEmpty(bool noRecords, Filter filter, int notesTotal);
Content content(LaneState state, bool noItems, bool noFavouriteNotes, const QString& query,
                Filter filter, bool libraryEmpty);

// The records under their day names, groups in the order of their first records. The day name
// is the key: the same day and month of different years share a group.
struct DayGroup {
    QString day;
    QList<Item> items;
};
QList<DayGroup> grouped(const QList<Item>& items, const QDateTime& now = QDateTime::currentDateTime());

// A row is selected on the library screen when it holds the selected id and no favourite note
// is shown instead.
bool rowSelected(Route route, int selected, int id, bool favouriteNoteShown);

// The row's status line: the transcript line the search found, else the badge's text, else the
// kind's word; none for a plain recording or a link the answers know.
std::optional<QString> subtitle(const std::optional<QString>& hit, const Item& item);
// The status line is the failed record's "повторить": a click on it transcribes the record again.
bool offersRetry(const std::optional<QString>& hit, const Item& item);
// "iphone" for "phone", "desktopcomputer" for a computer ("linux", which this library writes, or
// "mac" of a library made on a Mac); none for anything else.
std::optional<QString> madeGlyph(const std::optional<QString>& madeOn);
// Recordings and links draw their voices once they have any; other kinds, or none, a symbol.
bool drawsPips(const Item& item);
// "waveform", "doc.text", "doc.richtext", "link".
QString kindSymbol(ItemKind kind);
// A recording or a link with two voices or more lists its participants when unfolded.
bool listsParticipants(const Item& item);
QString disclosureHint(const Item& item);
// A share's weight in whole percent, halves away from zero, at least 1.
int sharePercent(double weight);

// The bar at the foot of the lane.
struct RecordFace {
    enum class State { idle, starting, recording };
    State state = State::idle;
    QString title;
    // The dot is the accent while recording, else the lane's background.
    bool accentDot = false;
    // A click stops (recording) or starts (otherwise).
    bool stops = false;

    friend bool operator==(const RecordFace&, const RecordFace&) = default;
};
RecordFace recordFace(bool isRecording, bool startingRecording);

// The loading skeleton's seven rows: how many pips and how wide the first bar is.
struct SkeletonRow {
    int pips = 1;
    int firstBar = 180;

    friend bool operator==(const SkeletonRow&, const SkeletonRow&) = default;
};
QList<SkeletonRow> skeleton();

// "По запросу «…» - ни в названиях, ни в расшифровках", the query as typed.
QString noResultsText(const QString& query);

} // namespace sorvel::proto::LaneViewRules

#pragma once

#include "Services/Navigation.h"

#include <QList>
#include <QString>
#include <optional>

namespace sorvel::proto::NavRules {

// The sidebar's main entries, top to bottom.
enum class Entry { home, recordings, notes, favourites, tasks, chat };

struct EntryFace {
    Entry entry;
    // "add", "recordings", …: the entry's name in object names and QML.
    QString key;
    QString title;
    QString hint;
    // What the collapsed form draws: a text mark wins, then a system symbol, then a design icon.
    QString designIcon;
    QString systemIcon;
    QString textMark;
};
const QList<EntryFace>& entries();

// Where the window is decides which entry is lit; the list filter all lights Recordings.
bool isActive(Entry entry, Route route, Filter filter);
// The list entries' filters; none for the others.
std::optional<Filter> filterOf(Entry entry);

// " · Идёт запись 03:05", or " · Запись на паузе 03:05" while paused.
QString recordingSuffix(const QString& clock, bool paused);
// A collapsed entry's tooltip: the hint, then " · <count>", then the recording suffix.
QString collapsedHint(const QString& hint, std::optional<int> count, const std::optional<QString>& recording,
                      bool paused);

// The four passing panels the column opens, one at a time from its side.
enum class Panel { support, notices, search, palette };
struct Panels {
    bool support = false;
    bool notices = false;
    bool search = false;
    bool palette = false;

    friend bool operator==(const Panels&, const Panels&) = default;
};
// Every panel but the kept one closed.
Panels closeOthers(Panels panels, Panel keeping);
// The tool buttons' clicks over the panels' open states. The theme button only closes the others
// when its bar is shut; the toggle itself is the root's action.
Panels supportClicked(Panels panels);
Panels noticesClicked(Panels panels);
Panels searchClicked(Panels panels);

// ---- The square icon button ----
enum class Glyph { textMark, symbol, designIcon };
Glyph glyph(bool hasTextMark, bool hasDesignIcon);
// What stands in the icon's corner: the recording dot wins over a count.
enum class Corner { none, recordingDot, badge };
Corner corner(bool recording, int badge);
// "Непрочитанных уведомлений: 3" from one on, else empty.
QString accessibleValue(int badge);

} // namespace sorvel::proto::NavRules

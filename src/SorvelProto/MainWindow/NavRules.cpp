/*
 * Holds the sidebar's fixed entries and the rules for lighting them, wording their hints,
 * switching the passing panels and choosing an icon's glyph and corner. Apart from the constant
 * entry list there is no state: the panel functions take the open flags by value and return the
 * next set, which the caller must store. NavModel feeds them the live state, and NavIconRules
 * offers the icon rules to QML.
 */
#include "MainWindow/NavRules.h"

namespace sorvel::proto::NavRules {

// Built on the first call and kept until the program ends, so the reference stays valid. The order
// here is the order NavModel lists the entries in, and the keys are what NavModel::activate()
// matches; home's key is "add".
const QList<EntryFace>& entries() {
    static const QList<EntryFace> list{
        {Entry::home, QStringLiteral("add"), QStringLiteral("Главная"),
         QStringLiteral("Главная: записать встречу, добавить файл или заметку"), QStringLiteral("plus"), {}, {}},
        {Entry::recordings, QStringLiteral("recordings"), QStringLiteral("Записи"),
         QStringLiteral("Записи: встречи, аудио и расшифровки"), QStringLiteral("mic"), {}, {}},
        {Entry::notes, QStringLiteral("notes"), QStringLiteral("Заметки"),
         QStringLiteral("Заметки: ваши тексты и документы"), QStringLiteral("page"), {}, {}},
        {Entry::favourites, QStringLiteral("favourites"), QStringLiteral("Избранное"),
         QStringLiteral("Избранное: сохранённые записи и заметки"), {}, QStringLiteral("star"), {}},
        {Entry::tasks, QStringLiteral("tasks"), QStringLiteral("Задачи"),
         QStringLiteral("Задачи: дела из встреч и заметок"), QStringLiteral("tasks"), {}, {}},
        {Entry::chat, QStringLiteral("chats"), QStringLiteral("Чат с AI"),
         QStringLiteral("Чат с AI: задать вопрос по материалам в памяти AI"), QStringLiteral("chat"), {},
         QStringLiteral("AI")},
    };
    return list;
}

// At most one entry is lit. A route that belongs to none of them, such as Route::settings, lights
// nothing.
bool isActive(Entry entry, Route route, Filter filter) {
    switch (entry) {
    case Entry::home: return route == Route::add;
    case Entry::recordings: return route == Route::library && (filter == Filter::recordings || filter == Filter::all);
    case Entry::notes: return route == Route::library && filter == Filter::notes;
    case Entry::favourites: return route == Route::library && filter == Filter::favourites;
    case Entry::tasks: return route == Route::tasks;
    case Entry::chat: return route == Route::chats;
    }
    return false;
}

// Having a value is also what marks an entry as a list: NavModel takes its count by filter and, on
// a click, sets that filter.
std::optional<Filter> filterOf(Entry entry) {
    switch (entry) {
    case Entry::recordings: return Filter::recordings;
    case Entry::notes: return Filter::notes;
    case Entry::favourites: return Filter::favourites;
    default: return std::nullopt;
    }
}

QString recordingSuffix(const QString& clock, bool paused) {
    return (paused ? QStringLiteral(" · Запись на паузе ") : QStringLiteral(" · Идёт запись ")) + clock;
}

QString collapsedHint(const QString& hint, std::optional<int> count, const std::optional<QString>& recording,
                      bool paused) {
    QString text = hint;
    // Tests for presence, not for more than zero, so a count of 0 is still written as " · 0".
    if (count) text += QStringLiteral(" · ") + QString::number(*count);
    // The suffix brings its own separator, so a hint with count 12 and clock 03:05 ends in " · 12
    // · Идёт запись 03:05".
    if (recording) text += recordingSuffix(*recording, paused);
    return text;
}

// Closes and never opens: the kept panel stays as it was, even if that is shut.
Panels closeOthers(Panels panels, Panel keeping) {
    if (keeping != Panel::support) panels.support = false;
    if (keeping != Panel::notices) panels.notices = false;
    if (keeping != Panel::search) panels.search = false;
    if (keeping != Panel::palette) panels.palette = false;
    return panels;
}

// Opening closes the others first; closing touches only support. From notices open, one click
// gives support alone, and a second click leaves all four shut.
Panels supportClicked(Panels panels) {
    if (!panels.support) panels = closeOthers(panels, Panel::support);
    panels.support = !panels.support;
    return panels;
}

Panels noticesClicked(Panels panels) {
    if (!panels.notices) panels = closeOthers(panels, Panel::notices);
    panels.notices = !panels.notices;
    return panels;
}

// Not a toggle, unlike the two above: a click while the search is open keeps it open.
Panels searchClicked(Panels panels) {
    panels = closeOthers(panels, Panel::search);
    panels.search = true;
    return panels;
}

// The text mark wins over both icons, so the chat entry's "AI" would be chosen over its design
// icon. Symbol is the answer when neither is there, as with favourites.
Glyph glyph(bool hasTextMark, bool hasDesignIcon) {
    if (hasTextMark) return Glyph::textMark;
    return hasDesignIcon ? Glyph::designIcon : Glyph::symbol;
}

// Recording hides the badge whatever its number; without recording, zero or a negative number
// shows nothing.
Corner corner(bool recording, int badge) {
    if (recording) return Corner::recordingDot;
    return badge > 0 ? Corner::badge : Corner::none;
}

QString accessibleValue(int badge) {
    return badge >= 1 ? QStringLiteral("Непрочитанных уведомлений: ") + QString::number(badge) : QString();
}

} // namespace sorvel::proto::NavRules

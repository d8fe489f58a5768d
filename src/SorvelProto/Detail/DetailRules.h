#pragma once

#include "SorvelProto/Library/Item.h"
#include "SorvelProto/Library/Turn.h"
#include "SorvelProto/Services/PlaybackLifecycleState.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <optional>

namespace sorvel::proto {

// The record screen's rules that do not need a view: what the playback area, the header, the tab
// row, the record menu and the origin button show and do. Pure functions; the views bind them.
namespace DetailRules {

// What stands in the playback area, first match wins.
enum class PlaybackArea { reading, opening, player, nothing, missingFile, fallback };
QString caseName(PlaybackArea area);
PlaybackArea playbackArea(bool reading, const PlaybackLifecycleState& state, int item, ItemKind kind,
                          bool hasStoredTurns);

// Turn clicks, time buttons, fragment previews and the listen button act only while the player
// holds this record (opening or ready for it), never another record's audio.
bool playerHolds(const PlaybackLifecycleState& state, int item);
// The same while the audio is loaded and can play now.
bool playerReady(const PlaybackLifecycleState& state, int item);

// "1,0×", "1,25×", "0,75×".
QString rateLabel(double rate);

// "ГОЛОС", "ГОЛОСА" or "ГОЛОСОВ" for n.
QString voicesWord(int n);
QString metaLine(const Item& item);

// "Текст" for a document, "Расшифровка" otherwise.
QString transcriptTabTitle(ItemKind kind);

// A turn's current text: its unsaved edit when there is one.
QString currentText(const Turn& turn, const QHash<QUuid, QString>& edited);
// The memory chip's text: "<voice>: <text>" per turn, line feeds between, none at the end.
QString memoryText(const QList<Turn>& turns, const QHash<QUuid, QString>& edited);
// The clipboard's text: "<voice> · <time>\n<text>" per turn, an empty line between, trimmed.
QString copyText(const QList<Turn>& turns, const QHash<QUuid, QString>& edited);
QString memoryKey(int item);

// The tab chip's journal line and busy note.
QString tabLine(const QString& title, qint64 soundMs, qint64 switchMs);
QString tabBusyNote(const QString& title);

// One entry of the record menu; `action` names what choosing it does.
struct MenuEntry {
    QString title;
    QString icon;
    QString shortcut;
    bool destructive = false;
    bool checked = false;
    QString action;

    friend bool operator==(const MenuEntry&, const MenuEntry&) = default;
};
// The twelve entries, for every kind, the first following the editing mode; renaming shows its
// chord as the shortcut editor names it.
QList<MenuEntry> recordMenu(bool editing, const QString& renameChord);

// What the origin button does for a record.
struct OriginAction {
    enum class Kind { revealFile, openAddress, notice };
    Kind kind = Kind::notice;
    QString file;
    QUrl address;
    QString notice;

    friend bool operator==(const OriginAction&, const OriginAction&) = default;
};
// For a document its stored file; otherwise the origin, "https://" put in front unless it starts
// with "http", opened only as an http or https address with a host.
OriginAction originAction(ItemKind kind, const std::optional<QString>& origin,
                          const std::optional<QString>& storedFile);
QString originLabel(ItemKind kind);
QString originIcon(ItemKind kind);

// The words of a text split at spaces, empty pieces dropped.
QStringList spokenWords(const QString& text);
// The index of the word being spoken at the position inside the span (start, end).
int spokenWord(int wordCount, double position, double start, double end);
// The text as rich text: the words before the spoken one in ink, it in the accent, the rest
// dimmer; each word escaped first, so transcript text never becomes markup.
QString highlighted(const QString& text, int spoken, const QString& ink, const QString& accent,
                    const QString& dim);

} // namespace DetailRules
} // namespace sorvel::proto

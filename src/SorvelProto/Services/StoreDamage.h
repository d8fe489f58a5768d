#pragma once

#include <QList>
#include <QString>
#include <chrono>
#include <functional>

namespace sorvel::proto {

// A store found its file damaged and started anew from what still read, a copy of the damaged file
// kept aside: said once in the window, as a transient notice and in the notice centre, with where
// the copy lies.
//
// The telling survives a kill: before the store writes what it kept over the damaged file, a mark
// beside the copy (".<copy's name>.untold", the title and the detail in it) says the salvage is
// still to be told, and it goes only once the telling was on screen its time. A start finds the
// marks a kill left (takeUntold) and tells them again. The stores sit below the shell, so the shell
// makes the sink once the person can see the window (the root screen, no intro over it); what is
// told before then waits for it.
namespace StoreDamage {

struct Damage {
    // "Заметки к записям были повреждены"
    QString title;
    // What came over, in the store's own words ("заметок: 12").
    QString kept;
    // Entries that did not read.
    int lost = 0;
    // The damaged file's copy; empty when none could be made.
    QString copy;
};

// One telling as it waits for the window.
struct Told {
    QString title;
    QString detail;
    // Its mark beside the copy; empty when there is none (no copy was made).
    QString mark;

    friend bool operator==(const Told&, const Told&) = default;
};

// "<title> - перенёс всё, что удалось прочитать"
QString notice(const QString& title);
// "Всё, что удалось прочитать, перенёс (<kept>; не прочиталось: <lost>). Повреждённый файл сохранён: <copy>"
QString detail(const Damage& damage);
// The mark of a copy: ".<copy's name>.untold" beside it.
QString markOf(const QString& copy);

// Journals the damage, writes its mark beside the copy (before the store writes over the damaged
// file, so a kill after that still tells it) and hands it to the sink on the event loop's next
// turn, or keeps it for the sink. False when the mark could not be written (the telling then
// lives in this run only).
bool tell(const Damage& damage);
// Every mark a run before this one left in the folder, waiting for the sink as if told now.
void takeUntold(const QString& folder);
// What waits for the sink.
QList<Told> waiting();

// The window's telling: shows the batch, which then stays on screen `onScreen`, after which (or
// at the quit, whichever comes first) its marks go. Set once the person can see it; what waited
// is handed over on the next turn.
using Sink = std::function<void(const QList<Told>& batch)>;
void setSink(Sink sink, std::chrono::milliseconds onScreen);
// A sink unset: what is told waits again (tests).
void clearSink();
// Nothing waits, nothing is on screen and no sink is set: a test's tellings are its own, not
// those of an earlier test's folders (tests).
void reset();

} // namespace StoreDamage
} // namespace sorvel::proto

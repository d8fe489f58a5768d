#pragma once

#include "Library/Turn.h"
#include "SorvelStorage/Clock.h"

#include <QList>
#include <QString>
#include <optional>

namespace sorvel::meetings {
struct MeetingDetail;
}

namespace sorvel::proto {

class NotesState;
class SummaryEngine;

// A note summarised by the server's summariser: the note dressed up as a record (its lines as
// turns under a pseudo record id), built by the summary engine in its note mode, which keeps
// nothing, and written as "<title> - саммари.md" beside the note, which then opens. Main thread.
namespace NoteSummary {

// The engine, the notes and the clock of the one-second looks; the application's by default.
struct Context {
    SummaryEngine& engine;
    NotesState& notes;
    Clock clock;

    static Context live();
};

// Looks before the wait gives up (one a second).
constexpr int looks = 180;

// Starts the summary of the note's text (near: the note's file); every outcome is a notice.
void build(const QString& title, const QString& text, const std::optional<QString>& near);
void build(Context context, const QString& title, const QString& text, const std::optional<QString>& near);

// One turn per non-blank line, "name: text" (a name of at most 23 characters) as its text alone,
// each 12 seconds after the one before.
QList<Turn> turns(const QString& text);
// "# <title> - саммари", the summary, then "Главное", "Решения" and "Задачи" where they have entries.
QString markdown(const meetings::MeetingDetail& detail, const QString& title);
// −1,000 − |djb2(key) mod 1,000,000|, the key being the note's path, else its title.
int pseudoItem(const std::optional<QString>& near, const QString& title);

} // namespace NoteSummary
} // namespace sorvel::proto

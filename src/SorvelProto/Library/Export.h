#pragma once

#include "SorvelProto/Library/Item.h"
#include "SorvelProto/Library/Turn.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace sorvel::proto {

class Library;

// A record's transcript as export files: subtitles (SRT, WebVTT), Markdown and RTF, and the PDF of
// a titled text; their file names, and saving them. The builders are pure string work; the
// documents use line feeds only and are written as UTF-8 without a byte-order mark.
namespace Export {

enum class Format { srt, vtt, md, rtf };

// "srt", "vtt", "md", "rtf".
QString extension(Format format);

// One timed turn of the subtitles.
struct Cue {
    double start = 0;
    double end = 0;
    QString voice;
    QString text;

    friend bool operator==(const Cue&, const Cue&) = default;
};

// One entry of the subtitle timeline: a speaker's line or a mark.
struct Block {
    double start = 0;
    double end = 0;
    QString text;

    friend bool operator==(const Block&, const Block&) = default;
};

// Where a turn starts, in seconds, from its clock text; nothing when the text is no clock.
std::optional<double> startOf(const Turn& turn);

QList<Cue> cues(const QList<Turn>& turns);
// Speakers' lines and marks ("[важное для пользователя]"), by start; equal starts by their text in
// Unicode scalar order of the canonical (NFC) forms.
QList<Block> blocks(const QList<Turn>& turns, const QList<int>& marks);
// "HH:MM:SS<separator>mmm"; negative seconds count as 0, hours do not wrap.
QString stamp(double seconds, const QString& separator);
QString srtBody(const QList<Turn>& turns, const QList<int>& marks);
QString vtt(const QList<Turn>& turns, const QList<int>& marks);
// Per turn, by position, the marks within [its start, the next turn's start); turns without a
// time start at 0.
QList<QList<int>> important(const QList<Turn>& turns, const QList<int>& marks);
// "%02d:%02d" below an hour, "%d:%02d:%02d" from an hour on.
QString markClock(int seconds);
// Where a Markdown export links each screenshot file: a path relative to the export.
using ShotLinks = QHash<QString, QString>;
// "![снимок экрана · <clock>](<link>)" for each screenshot of the record from ≤ s < to that has a
// link; "[снимок экрана · <clock>] <path>" for one that has none.
QStringList shotLines(int item, double from, double to, const ShotLinks& links = {});
// With a record, speakers are named through the people directory and screenshots are listed.
QString markdown(const QString& title, const QList<Turn>& turns, const QList<int>& marks,
                 std::optional<int> item, const ShotLinks& links = {});
// The text as an RTF body: pure ASCII, "\uN?" for everything beyond it.
QString escape(const QString& text);
QString rtf(const QString& title, const QList<Turn>& turns, const QList<int>& marks, std::optional<int> item);
// The document of one format, as saving builds it (SRT timed in the journal).
QString document(Format format, const QString& title, const QList<Turn>& turns, const QList<int>& marks,
                 std::optional<int> item, const ShotLinks& links = {});
// The record's marks, whole seconds ascending.
QList<int> marks(int item);

// ---- File names ----
// The title with / \ : * ? " < > | as blanks, trimmed, cut to 80 characters; "Расшифровка" when
// nothing is left.
QString safeName(const QString& title);
// The name, or the first of "<name> 2", "<name> 3" … that is not taken; added to taken. With a byte
// budget, each candidate is cut at a character boundary so that it, its suffix included, takes at
// most that many UTF-8 bytes.
QString unique(const QString& name, QSet<QString>& taken, std::optional<qsizetype> budget = std::nullopt);
// "<base>.<extension>" no longer than a file name may be (255 bytes), the base cut if need be.
QString fileName(const QString& base, const QString& extension);
// "расшифровку", "расшифровки" or "расшифровок", as fits the count.
QString transcriptsWord(int count);

// ---- Saving ----
// The PDF of a title and a body on A4 pages; nothing when no PDF could be made. Any thread.
std::optional<QByteArray> pdf(const QString& title, const QString& body);

// Asks where to save one record in one format, then saves it there.
QCoro::Task<> saveOne(Item item, Format format);
// The record's screenshots copied beside a Markdown export at the path, into "<name> - снимки",
// and the link of each copied one. Throws when a copy cannot be written.
ShotLinks copyShots(int item, const QString& path);
// Writes the record's document to the path (a Markdown one with its screenshots beside it); the
// notice tells how it went.
void saveOneTo(const Item& item, Format format, const QString& path, const Library& library);
// Asks for a folder, then writes every own record in each format into it.
QCoro::Task<> saveAll(QList<Format> formats);
// The own records: those with a stored transcript, in list order; one that is still being
// transcribed, or failed to be, counts only once it has lines.
QList<Item> ownRecords(const Library& library);
// Writes every own record in each format into the folder, never over a file already there; one
// notice at the end. Returns the number of files written.
int saveAllInto(const QList<Format>& formats, const QString& folder, const Library& library);
// Asks where to save the PDF, then lays it out off the main thread and saves it.
QCoro::Task<> savePDF(QString title, QString body);
QCoro::Task<> savePDFTo(QString title, QString body, QString path);

} // namespace Export
} // namespace sorvel::proto

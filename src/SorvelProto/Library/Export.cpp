/*
 * Turns a transcript's turns and marks into the text of an export, with document() choosing the
 * builder. The subtitle formats merge speech and marks into one timeline: cues() gives timed turns
 * their ends, blocks() mixes in the marks and sorts, and stamp() prints the times. Markdown and
 * RTF instead keep the order of the turns and place marks under them through important(). Speaker
 * labels, screenshots and stored marks come from LibraryHooks, where an unset hook yields the
 * plain voice name or an empty list. Nothing here touches the disk.
 */
#include "SorvelProto/Library/Export.h"

#include "SorvelProto/Journal/Trace.h"
#include "SorvelProto/Library/LibraryHooks.h"
#include "SorvelProto/Playback/Playback.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <limits>

namespace sorvel::proto::Export {

namespace {

const QString& markText() {
    static const QString text = QStringLiteral("[важное для пользователя]");
    return text;
}

// Blanks in the Unicode sense (space separators) and tabs; line feeds stay.
bool isBlank(QChar c) {
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

// The result is a view into the caller's text, so it must not outlive it.
QStringView trimmedBlanks(QStringView text) {
    qsizetype from = 0, to = text.size();
    while (from < to && isBlank(text[from]))
        ++from;
    while (to > from && isBlank(text[to - 1]))
        --to;
    return text.mid(from, to - from);
}

// Drops blank lines as well as outer blanks, because an empty line ends an entry in SRT and WebVTT
// and would cut the speech short. "a\n \n b" becomes "a\nb".
QString cueText(const QString& text) {
    QStringList kept;
    for (const QStringView piece : QStringView(text).split(u'\n')) {
        const QStringView trimmed = trimmedBlanks(piece);
        if (!trimmed.isEmpty()) kept.append(trimmed.toString());
    }
    return kept.join(QLatin1Char('\n'));
}

// QString orders by UTF-16 code units, which puts U+E000…U+FFFF after the surrogates of higher
// planes; text order here is by scalar values of the composed forms.
QList<uint> scalarKey(const QString& text) {
    // For example, U+1F600 is stored as D83D DE00 and would sort before U+FF01 by code units; as
    // scalars it comes after.
    return text.normalized(QString::NormalizationForm_C).toUcs4();
}

// Gives an untimed turn a place in Markdown and RTF, which print it anyway; cues() leaves such
// turns out instead.
double startOrZero(const Turn& turn) {
    return startOf(turn).value_or(0);
}

// The people directory is asked only when there is a record id to look up; otherwise, or with no
// hook set, the turn's own voice name serves.
QString speakerLabel(const Turn& turn, std::optional<int> item) {
    if (!item) return turn.voice.name;
    const auto& label = LibraryHooks::shared().people.label;
    return label ? label(turn.voice, *item) : turn.voice.name;
}

void appendEscapedUnit(QString& out, char16_t unit) {
    out += QStringLiteral("\\u") + QString::number(qint16(unit)) + QLatin1Char('?');
}

} // namespace

QString extension(Format format) {
    switch (format) {
    case Format::srt:
        return QStringLiteral("srt");
    case Format::vtt:
        return QStringLiteral("vtt");
    case Format::md:
        return QStringLiteral("md");
    case Format::rtf:
        return QStringLiteral("rtf");
    }
    return {};
}

std::optional<double> startOf(const Turn& turn) {
    return Playback::secondsIfKnown(turn.time);
}

QList<Cue> cues(const QList<Turn>& turns) {
    // Untimed turns go first, so that a cue ends at the next turn that has a time: with starts 5,
    // none, 9 the first cue runs from 5 to 9. The pointers refer into turns, which stays unchanged
    // meanwhile.
    QList<std::pair<const Turn*, double>> timed;
    for (const Turn& turn : turns)
        if (const std::optional<double> start = startOf(turn)) timed.append({&turn, *start});
    QList<Cue> result;
    result.reserve(timed.size());
    for (qsizetype k = 0; k < timed.size(); ++k) {
        const double start = timed[k].second;
        // The last cue has no successor and lasts four seconds.
        const double next = k + 1 < timed.size() ? timed[k + 1].second : start + 4;
        // A cue lasts at least one second, even when the next turn starts sooner or earlier than
        // this one. Starts 10 and 10.5 give a first cue of 10 to 11, overlapping the second.
        const double end = next > start + 1 ? next : start + 1;
        result.append({start, end, timed[k].first->voice.name, cueText(timed[k].first->text)});
    }
    return result;
}

QList<Block> blocks(const QList<Turn>& turns, const QList<int>& marks) {
    QList<Block> result;
    for (const Cue& cue : cues(turns))
        result.append({cue.start, cue.end, cue.voice + QStringLiteral(": ") + cue.text});
    QList<int> moments = marks;
    std::sort(moments.begin(), moments.end());
    // std::unique removes only neighbouring duplicates, so the sort has to come before it.
    moments.erase(std::unique(moments.begin(), moments.end()), moments.end());
    for (const int mark : moments)
        result.append({double(mark), double(mark) + 2, markText()});

    // The sort key is built once per block, since normalizing inside the comparison would repeat
    // it many times.
    QList<std::pair<QList<uint>, Block>> keyed;
    keyed.reserve(result.size());
    // Braced initializers are evaluated left to right, so the key is read from the text before the
    // block is moved away.
    for (Block& block : result)
        keyed.append({scalarKey(block.text), std::move(block)});
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        if (a.second.start != b.second.start) return a.second.start < b.second.start;
        return a.first < b.first;
    });
    result.clear();
    for (auto& entry : keyed)
        result.append(std::move(entry.second));
    return result;
}

QString stamp(double seconds, const QString& separator) {
    // NaN and negatives count as 0; the clamp keeps the whole part within a 64-bit integer.
    if (!(seconds > 0)) seconds = 0;
    seconds = std::min(seconds, 9.0e18);
    const double whole = std::trunc(seconds);
    const auto s = qint64(whole);
    // The fraction is cut, not rounded, so 1.9996 gives 999 and never has to carry into the
    // seconds.
    const int milliseconds = std::clamp(int((seconds - whole) * 1000), 0, 999);
    // 3661.5 with a comma gives "01:01:01,500". The hours are padded to two digits but may grow
    // longer.
    return QString::asprintf("%02lld:%02lld:%02lld", s / 3600, s % 3600 / 60, s % 60) + separator +
           QString::asprintf("%03d", milliseconds);
}

QString srtBody(const QList<Turn>& turns, const QList<int>& marks) {
    QStringList entries;
    int number = 0;
    // Numbers start at 1 and follow the sorted timeline, so marks are counted along with speech.
    for (const Block& block : blocks(turns, marks))
        entries.append(QString::number(++number) + QLatin1Char('\n') +
                       stamp(block.start, QStringLiteral(",")) + QStringLiteral(" --> ") +
                       stamp(block.end, QStringLiteral(",")) + QLatin1Char('\n') + block.text);
    return entries.join(QStringLiteral("\n\n")) + QLatin1Char('\n');
}

QString vtt(const QList<Turn>& turns, const QList<int>& marks) {
    QStringList entries;
    for (const Block& block : blocks(turns, marks))
        entries.append(stamp(block.start, QStringLiteral(".")) + QStringLiteral(" --> ") +
                       stamp(block.end, QStringLiteral(".")) + QLatin1Char('\n') + block.text);
    return QStringLiteral("WEBVTT\n\n") + entries.join(QStringLiteral("\n\n")) + QLatin1Char('\n');
}

// The result has one group per turn, possibly empty, which lets markdown() and rtf() index it by
// the turn's position. Duplicate marks are kept here, unlike in blocks().
QList<QList<int>> important(const QList<Turn>& turns, const QList<int>& marks) {
    QList<int> moments = marks;
    std::sort(moments.begin(), moments.end());
    QList<QList<int>> groups;
    groups.reserve(turns.size());
    for (qsizetype i = 0; i < turns.size(); ++i) {
        const double from = startOrZero(turns[i]);
        // The end is exclusive, so a mark on a boundary belongs to the later turn: with starts 0
        // and 10, mark 10 goes to the second. The last turn has no upper limit.
        const double to =
            i + 1 < turns.size() ? startOrZero(turns[i + 1]) : std::numeric_limits<double>::max();
        QList<int> group;
        for (const int mark : moments)
            if (from <= double(mark) && double(mark) < to) group.append(mark);
        groups.append(std::move(group));
    }
    return groups;
}

QString markClock(int seconds) {
    return Playback::clock(seconds);
}

QStringList shotLines(int item, double from, double to, const ShotLinks& links) {
    QStringList lines;
    const auto& shots = LibraryHooks::shared().recordShots;
    if (!shots) return lines;
    for (const auto& [second, path] : shots(item, from, to)) {
        const QString label = QStringLiteral("снимок экрана · ") + markClock(second);
        const QString link = links.value(path);
        // A path missing from links yields an empty string here, so an absent link and an empty
        // one both fall back to naming the file.
        if (link.isEmpty()) {
            lines.append(QLatin1Char('[') + label + QStringLiteral("] ") + path);
            continue;
        }
        // A destination in angle brackets may hold blanks; only the brackets themselves need a
        // backslash.
        QString destination = link;
        destination.replace(QLatin1Char('<'), QStringLiteral("\\<")).replace(QLatin1Char('>'), QStringLiteral("\\>"));
        lines.append(QStringLiteral("![") + label + QStringLiteral("](<") + destination + QStringLiteral(">)"));
    }
    return lines;
}

QString markdown(const QString& title, const QList<Turn>& turns, const QList<int>& marks,
                 std::optional<int> item, const ShotLinks& links) {
    QStringList lines{QStringLiteral("# ") + title, QString()};
    const QList<QList<int>> groups = important(turns, marks);
    for (qsizetype i = 0; i < turns.size(); ++i) {
        const Turn& turn = turns[i];
        lines.append(QStringLiteral("**") + speakerLabel(turn, item) + QStringLiteral("** · ") + turn.time);
        lines.append(QString());
        for (const int mark : groups[i])
            lines.append(markText() + QStringLiteral(" · ") + markClock(mark));
        if (item) {
            // The same span that important() uses, so a screenshot and a mark of the same moment
            // land under the same turn.
            const double to =
                i + 1 < turns.size() ? startOrZero(turns[i + 1]) : std::numeric_limits<double>::max();
            lines.append(shotLines(*item, startOrZero(turn), to, links));
        }
        lines.append(turn.text);
        lines.append(QString());
    }
    // The list ends with an empty string, which gives the document its final line feed.
    return lines.join(QLatin1Char('\n'));
}

QString escape(const QString& text) {
    QString out;
    out.reserve(text.size() * 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (unit == u'\\' || unit == u'{' || unit == u'}') {
            out += QLatin1Char('\\');
            out += QChar(unit);
        } else if (unit == u'\n') {
            // The space ends the control word and is swallowed by the reader; without it,
            // following letters would be read as part of the word.
            out += QStringLiteral("\\par ");
        } else if (unit > 127) {
            // A pair of surrogates is one scalar written as its two halves, which is what each
            // unit is anyway; a lone one is written alike.
            appendEscapedUnit(out, unit);
        } else {
            out += QChar(unit);
        }
    }
    return out;
}

QString rtf(const QString& title, const QList<Turn>& turns, const QList<int>& marks,
            std::optional<int> item) {
    // The brace opened here is closed by the last append. Font sizes are in half-points, so \fs32
    // is 16 points. Variable text must pass through escape(), or a brace in it would upset the
    // groups.
    QString out =
        QStringLiteral("{\\rtf1\\ansi\\ansicpg1251\\uc1\\deff0\n{\\fonttbl{\\f0\\fswiss Helvetica;}}\n");
    out += QStringLiteral("\\f0\\fs32 ") + escape(title) + QStringLiteral("\\par\\par\n");
    const QList<QList<int>> groups = important(turns, marks);
    for (qsizetype i = 0; i < turns.size(); ++i) {
        const Turn& turn = turns[i];
        out += QStringLiteral("\\fs20\\b ") +
               escape(speakerLabel(turn, item) + QStringLiteral(" · ") + turn.time) +
               QStringLiteral("\\b0\\par\n");
        for (const int mark : groups[i])
            out += QStringLiteral("\\fs20 ") + escape(markText() + QStringLiteral(" · ") + markClock(mark)) +
                   QStringLiteral("\\par\n");
        out += QStringLiteral("\\fs24 ") + escape(turn.text) + QStringLiteral("\\par\\par\n");
    }
    out += QLatin1Char('}');
    return out;
}

QString document(Format format, const QString& title, const QList<Turn>& turns, const QList<int>& marks,
                 std::optional<int> item, const ShotLinks& links) {
    // The subtitle formats use neither title, record nor links, and RTF takes no links.
    switch (format) {
    case Format::srt:
        return Trace::measure(QStringLiteral("сборка SRT"), [&] { return srtBody(turns, marks); });
    case Format::vtt:
        return vtt(turns, marks);
    case Format::md:
        return markdown(title, turns, marks, item, links);
    case Format::rtf:
        return rtf(title, turns, marks, item);
    }
    return {};
}

QList<int> marks(int item) {
    // The local name hides the function, so marks(item) below calls the hook and does not recurse.
    const auto& marks = LibraryHooks::shared().recordMarks;
    QList<int> result = marks ? marks(item) : QList<int>();
    std::sort(result.begin(), result.end());
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
}

} // namespace sorvel::proto::Export

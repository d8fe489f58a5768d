/*
 * Reads and writes a digest as JSON, flattens it into one string, and finds tasks in Markdown
 * text. read() and write() share the same seven keys, the lists going through readTexts() and
 * writeTexts(). everyTask() takes the stored tasks and falls back to tasksInMarkdown() when there
 * are none. That scan rests on the small text helpers, which decide where lines end, what is
 * trimmed from them and what a heading says.
 */
#include "SorvelProto/Library/Digest.h"

#include "SorvelProto/Library/JsonWriter.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <charconv>

namespace sorvel::proto::SorvelLink {

namespace {

// Counts characters as a reader sees them, so an emoji made of several code units is one. The
// finder returns -1 past the end, which stops the loop; an empty text gives 0.
int digestGraphemes(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

QString secondsText(const QDateTime& date) {
    // Milliseconds become fractional seconds: 1500 gives 1.5.
    return shortestDoubleText(double(date.toMSecsSinceEpoch()) / 1000.0);
}

QStringList readTexts(JsonReading::Object object, std::string_view key) {
    QStringList result;
    // An absent key is not an error: the list is simply empty.
    const auto value = JsonReading::optional(object, key);
    if (!value) return result;
    for (const auto element : JsonReading::array(*value, key))
        result.append(JsonReading::string(element, key));
    return result;
}

void writeTexts(JsonWriter& writer, std::string_view key, const QStringList& texts) {
    writer.key(key);
    writer.beginArray();
    for (const QString& text : texts)
        writer.value(text);
    writer.endArray();
}

// A CR LF pair counts as two breaks and leaves an empty line between them, which tasksInMarkdown()
// skips.
bool isLineBreak(QChar c) {
    const char16_t u = c.unicode();
    return u == 0x0A || u == 0x0B || u == 0x0C || u == 0x0D || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// Narrower than trimmed(): other blanks, such as a no-break space, stay in the line.
QString trimSpacesAndTabs(const QString& text) {
    qsizetype from = 0, to = text.size();
    while (from < to && (text[from] == QLatin1Char(' ') || text[from] == QLatin1Char('\t')))
        ++from;
    while (to > from && (text[to - 1] == QLatin1Char(' ') || text[to - 1] == QLatin1Char('\t')))
        --to;
    return text.mid(from, to - from);
}

// Reduces a heading to its bare words, so that differently marked ones compare equal. "## 3.
// Задачи:" loses the marks, the number, the dot and the colon and becomes "задачи"; "**Action
// items:**" becomes "action items".
QString headingCore(const QString& line) {
    QString core = line;
    while (!core.isEmpty() && (core.front() == QLatin1Char('#') || core.front() == QLatin1Char('*')))
        core.remove(0, 1);
    core = core.trimmed();
    while (!core.isEmpty() && core.front().isDigit())
        core.remove(0, 1);
    if (core.startsWith(QLatin1Char('.'))) core.remove(0, 1);
    const auto trimmable = [](QChar c) {
        return c == QLatin1Char(' ') || c == QLatin1Char(':') || c == QLatin1Char('*');
    };
    while (!core.isEmpty() && trimmable(core.front()))
        core.remove(0, 1);
    while (!core.isEmpty() && trimmable(core.back()))
        core.chop(1);
    return core.toLower();
}

} // namespace

// Text of blanks only counts as empty. The added, done and due fields are not looked at, so a
// digest holding nothing but added tasks is empty here.
bool Digest::isEmpty() const {
    return text.trimmed().isEmpty() && points.isEmpty() && decisions.isEmpty() && tasks.isEmpty();
}

QString Digest::shape() const {
    QStringList entries;
    entries.append(text);
    entries += points;
    entries += decisions;
    entries += tasks;
    entries += added;
    entries += done;
    std::vector<std::pair<QString, QString>> dated;
    for (const auto& [key, date] : due)
        dated.emplace_back(key.normalized(QString::NormalizationForm_C), key);
    std::sort(dated.begin(), dated.end(), [](const auto& a, const auto& b) {
        return std::lexicographical_compare(a.first.toUcs4().cbegin(), a.first.toUcs4().cend(),
                                            b.first.toUcs4().cbegin(), b.first.toUcs4().cend());
    });
    // The key is written as it is stored, not normalised, and due.at() needs that same form to
    // find the date.
    for (const auto& [normalised, key] : dated)
        entries.append(key + QLatin1Char('=') + secondsText(due.at(key)));
    // An all-empty digest has no entry at all, not one empty entry.
    if (entries.size() == 1 && entries.front().isEmpty()) return {};
    // Joined with a control character, because the texts may hold line breaks of their own. Text
    // "A" with the one task "b" gives A, U+0002, b.
    return entries.join(QChar(0x0002));
}

QStringList Digest::everyTask() const {
    // The Markdown is searched only when no task is stored. Added tasks follow in either case, and
    // duplicates are kept.
    QStringList result = tasks.isEmpty() ? tasksInMarkdown(text) : tasks;
    result += added;
    return result;
}

// Finds the task section's heading, then collects list items until the section ends. The lines
// "Задачи:", "К пятнице", "- **Срочно**: отчёт" and "Спасибо" give one task, "Срочно: отчёт": the
// second line is passed over and the last one ends the scan.
QStringList Digest::tasksInMarkdown(const QString& markdown) {
    // Needs the space after the mark: "12) " matches, "1.5" does not. Digits of other scripts
    // count too.
    static const QRegularExpression numbered(QStringLiteral("^\\d+[.)] "),
                                             QRegularExpression::UseUnicodePropertiesOption);
    QStringList result;
    bool inSection = false, sectionSeen = false;
    QStringList lines;
    qsizetype start = 0;
    // Runs one step past the last character, so a final line without a break is still collected.
    for (qsizetype i = 0; i <= markdown.size(); ++i) {
        if (i == markdown.size() || isLineBreak(markdown[i])) {
            lines.append(markdown.mid(start, i - start));
            start = i + 1;
        }
    }
    for (const QString& raw : lines) {
        const QString line = trimSpacesAndTabs(raw);
        if (line.isEmpty()) continue;
        const QString core = headingCore(line);
        const int length = digestGraphemes(line);
        // A line is a heading if it starts with #, starts bold and is under 80 characters, has at
        // most 39 characters and ends in a colon, or says just "задачи". A longer bold line is
        // therefore body text.
        const bool heading =
            line.startsWith(QLatin1Char('#')) || (line.startsWith(QLatin1String("**")) && length < 80) ||
            (length <= 39 && line.endsWith(QLatin1Char(':'))) || core == QStringLiteral("задачи");
        if (heading) {
            // Only the beginning has to match, so "Задачи на неделю" opens the section as well. A
            // second such heading keeps it open.
            if (core.startsWith(QStringLiteral("задачи")) || core.startsWith(QLatin1String("action item"))) {
                inSection = true;
                sectionSeen = true;
            } else if (sectionSeen) {
                // The first heading of another kind after the section ends the whole scan, so
                // lists further down are not taken for tasks.
                return result;
            } else {
                inSection = false;
            }
            continue;
        }
        if (!inSection) continue;
        QString item;
        bool isItem = false;
        if (line.startsWith(QLatin1String("- ")) || line.startsWith(QStringLiteral("• ")) ||
            line.startsWith(QLatin1String("* "))) {
            // Each of the three marks is one character and a space.
            item = line.mid(2);
            isItem = true;
        } else if (const auto match = numbered.match(line); match.hasMatch()) {
            item = line.mid(match.capturedLength());
            isItem = true;
        }
        if (isItem) {
            item.remove(QLatin1String("**"));
            item = item.trimmed();
            // An item made only of bold marks has nothing left by now and is dropped.
            if (!item.isEmpty()) result.append(item);
        } else if (!result.isEmpty()) {
            // Plain text ends the list only after the first item; before that it may be an
            // introduction.
            return result;
        }
    }
    return result;
}

// Keys go out in alphabetical order, and the due entries in the byte order of their UTF-8 keys, so
// the output does not depend on how the container orders them.
void Digest::write(JsonWriter& writer) const {
    writer.beginObject();
    writeTexts(writer, "added", added);
    writeTexts(writer, "decisions", decisions);
    writeTexts(writer, "done", done);
    writer.key("due");
    writer.beginObject();
    // Holds pointers to the dates inside due, which must not change before the loop below has
    // written them.
    std::vector<std::pair<QByteArray, const QDateTime*>> keyed;
    for (const auto& [key, date] : due)
        keyed.emplace_back(key.toUtf8(), &date);
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [key, date] : keyed) {
        writer.key(std::string_view(key.constData(), std::size_t(key.size())));
        writer.date(*date);
    }
    writer.endObject();
    writeTexts(writer, "points", points);
    writeTexts(writer, "tasks", tasks);
    writer.key("text");
    writer.value(text);
    writer.endObject();
}

// Fields that are absent stay empty, and the order of keys in the input does not matter. If a key
// occurs twice in "due", the later date wins.
Digest Digest::read(JsonReading::Element value) {
    const auto object = JsonReading::object(value, "summary");
    Digest digest;
    if (const auto text = JsonReading::optional(object, "text"))
        digest.text = JsonReading::string(*text, "text");
    digest.points = readTexts(object, "points");
    digest.decisions = readTexts(object, "decisions");
    digest.tasks = readTexts(object, "tasks");
    digest.added = readTexts(object, "added");
    digest.done = readTexts(object, "done");
    if (const auto due = JsonReading::optional(object, "due")) {
        for (const auto field : JsonReading::object(*due, "due"))
            digest.due[QString::fromUtf8(field.key.data(), qsizetype(field.key.size()))] =
                JsonReading::date(field.value, "due");
    }
    return digest;
}

} // namespace sorvel::proto::SorvelLink

/*
 * Reads the bytes added to three text files since a stored offset, cuts them into complete lines
 * and rebuilds each line as an event from checked parts, so the raw line itself is not passed on.
 * collect() drives it: readNew() supplies lines and the next offset, then action(), event() or
 * milestone() turns a line into an event or drops it. The JSON sources share object(), text() and
 * publicEntries(), which check shape, key list and privacy. Apart from the preparationSummary()
 * function, nothing is kept between calls but constant patterns and sets, so the caller has to
 * store the returned offsets and pass them back.
 */
#include "JournalUploadSources.h"

#include "SorvelDiagnostics/DiagnosticsPrivacy.h"
#include "SorvelProto/Library/Graphemes.h"
#include "SorvelStorage/JsonCodec.h"
#include "Journal/Trace.h"

#include <QFile>
#include <QRegularExpression>

namespace sorvel::proto {

void to_json(nlohmann::json& j, const JournalEventDTO& value) {
    // Starts as an object, not as null, so an event without metadata is sent with {} there.
    nlohmann::json metadata = nlohmann::json::object();
    for (auto it = value.metadata.cbegin(); it != value.metadata.cend(); ++it)
        metadata[it.key().toStdString()] = it.value().toStdString();
    j = nlohmann::json{{"timestamp", value.timestamp},
                       {"level", value.level},
                       {"category", value.category},
                       {"message", value.message},
                       {"metadata", std::move(metadata)}};
}

namespace JournalUploadSources {
namespace {

using diagnostics::DiagnosticsMetadata;

// Counted by Graphemes::prefix, so the cut does not split a character made of several code points.
constexpr int lineCharacterLimit = 2000;
// Counted in UTF-16 units; matchesValue() admits ASCII alone, so for a value that passes both
// checks units and characters are the same.
constexpr int valueCharacterLimit = 40;
constexpr int milestoneNameLimit = 60;
// 2001-01-01T00:00:00Z in seconds since 1970; numbers below a billion count from it.
constexpr double referenceDateUnixSeconds = 978'307'200;

QRegularExpression compiled(const QString& pattern) {
    // The anchors make the pattern cover the whole text. Without them hasMatch() would accept a
    // text that merely contains a good part, such as a path with a plain word in it.
    QRegularExpression re(QRegularExpression::anchoredPattern(pattern),
                          QRegularExpression::UseUnicodePropertiesOption);
    re.optimize();
    return re;
}

bool matchesTime(const QString& text) {
    // The fraction is two digits or absent: 14:03:07 and 14:03:07.25 match, 14:03:07.2 does not.
    static const QRegularExpression pattern =
        compiled(QStringLiteral(R"([0-9]{2}:[0-9]{2}:[0-9]{2}(?:\.[0-9]{2})?)"));
    return pattern.match(text).hasMatch();
}

bool matchesCategory(const QString& text) {
    // Lower-case words joined by single separators: "mac.action" matches, while "a..b", ".a" and
    // "Mac" do not. An empty text fails too.
    static const QRegularExpression pattern = compiled(QStringLiteral(R"([a-z0-9]+(?:[._-][a-z0-9]+)*)"));
    return pattern.match(text).hasMatch();
}

bool matchesValue(const QString& text) {
    // No spaces, slashes, colons or non-ASCII letters, and at least one character, so a sentence
    // or a path fails here before the privacy check is asked.
    static const QRegularExpression pattern = compiled(QStringLiteral(R"([A-Za-z0-9._-]+)"));
    return pattern.match(text).hasMatch();
}

// An internet date-time with a zone and whole seconds, the only form the log's timestamps take.
std::optional<double> internetDateTime(const QString& text) {
    static const QRegularExpression pattern = compiled(QStringLiteral(
        R"([0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(?:Z|[+-][0-9]{2}:[0-9]{2}))"));
    // The pattern goes first because it fixes the accepted form whatever the parser would also
    // take: "2024-05-01T10:00:00Z" goes on, "2024-05-01T10:00:00.5Z" stops here and event() falls
    // back to now.
    if (!pattern.match(text).hasMatch()) return std::nullopt;
    const auto date = json::parseIsoDate(text);
    if (!date) return std::nullopt;
    return double(date->toMSecsSinceEpoch()) / 1000.0;
}

// Turns the throwing privacy checks into a yes or no. An exception of another type is not a
// verdict on the text and goes on to the caller.
template <typename Check>
bool passes(Check check) {
    try {
        check();
        return true;
    } catch (const diagnostics::DiagnosticsPrivacyError&) {
        return false;
    }
}

bool isPublicValue(const QString& key, const QString& value) {
    // The length and pattern tests are cheap and stand first; the privacy check sees just short
    // plain values, together with their key.
    return value.size() <= valueCharacterLimit && matchesValue(value) &&
           passes([&] { diagnostics::DiagnosticsPrivacy::validatePublicText(value, key); });
}

bool isPublicCategory(const QString& category) {
    return matchesCategory(category) && passes([&] {
               diagnostics::DiagnosticsPrivacy::validatePublicField(category, QStringLiteral("category"));
           });
}

// Outside input: a line that is not one JSON object (or nests too deep) gives nothing.
std::optional<nlohmann::json> object(const QString& line) {
    auto parsed = json::tryParse(line.toUtf8());
    if (!parsed || !parsed->is_object()) return std::nullopt;
    return parsed;
}

std::optional<QString> text(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    // A key that is absent and a value of another type look the same to the caller, so a number
    // under "level" drops the line just as a missing level does.
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

// The entries of a flat object of texts whose key is listed and whose value is public; an object
// holding anything but texts counts as empty.
DiagnosticsMetadata publicEntries(const nlohmann::json& object, const char* key, const QSet<QString>& keys) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_object()) return {};
    DiagnosticsMetadata kept;
    for (const auto& [name, value] : it->items()) {
        // One value that is not a text discards the entries already kept as well:
        // {"error_kind":"timeout","status_code":500} gives nothing, while "500" in quotes would
        // keep both.
        if (!value.is_string()) return {};
        const QString entryKey = QString::fromStdString(name);
        const QString entryValue = QString::fromStdString(value.get<std::string>());
        // An unlisted key or a value that fails the check drops its own entry and leaves the
        // others.
        if (keys.contains(entryKey) && isPublicValue(entryKey, entryValue)) kept.insert(entryKey, entryValue);
    }
    return kept;
}

const QSet<QString>& preparationCategories() {
    static const QSet<QString> categories{QStringLiteral("transcription.preparation_ready"),
                                          QStringLiteral("transcription.preparation_failed"),
                                          QStringLiteral("transcription.slow_preparation"),
                                          QStringLiteral("transcription.preparation_history")};
    return categories;
}

} // namespace

// The size is measured once and bounds the whole read, so bytes appended meanwhile wait for the
// next call. With the 64,000-byte cap, a first read of a 100,000-byte file starts at 36,000; a
// stored offset of 50,000 against a file of 10,000 bytes starts at 0. An offset above zero in a
// file that has grown is used as it is, without the cap.
NewLines readNew(const QString& path, qint64 offset, const std::function<void()>& measured) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return {{}, 0};
    const qint64 size = std::max<qint64>(file.size(), 0);
    if (measured) measured();
    qint64 position = offset;
    // A shrunk file (cleared, replaced by rotation) and the first read of a large one start near its end.
    if (size < offset || (offset == 0 && size > capBytes)) position = size > capBytes ? size - capBytes : 0;
    // A start after a line feed is the beginning of a line. Otherwise, or when the byte before
    // cannot be read, the first piece may be the tail of a line and is skipped.
    bool midLine = false;
    if (position > 0) {
        char before = 0;
        midLine = !(file.seek(position - 1) && file.getChar(&before) && before == '\n');
    }
    if (!file.seek(position)) return {{}, position};
    QByteArray bytes;
    bytes.reserve(size - position);
    // A read may return less than was asked for, so it repeats until the measured part is
    // complete; an empty piece means end of file or an error, and what was read so far is used.
    while (bytes.size() < size - position) {
        const QByteArray piece = file.read(size - position - bytes.size());
        if (piece.isEmpty()) break;
        bytes += piece;
    }
    qsizetype start = 0;
    if (midLine) {
        const qsizetype lineFeed = bytes.indexOf('\n');
        // Still inside one long line: the offset stays, and the next read looks again for its end.
        if (lineFeed < 0) return {{}, position};
        start = lineFeed + 1;
    }
    const qsizetype end = bytes.lastIndexOf('\n');
    // No complete line follows the start. The offset moves past the skipped tail, if there was
    // one, and an unfinished line stays unread.
    if (end < start) return {{}, position + start};
    // From position 100, the bytes "one\ntwo\nth" have their last line feed at 7, so the next read
    // begins at 108, at "th".
    NewLines result{{}, position + end + 1};
    for (qsizetype at = start; at < end;) {
        const qsizetype lineFeed = bytes.indexOf('\n', at);
        // Two line feeds in a row make an empty line, which is stepped over without being added.
        if (lineFeed > at) result.lines.append(QString::fromUtf8(bytes.constData() + at, lineFeed - at));
        at = lineFeed + 1;
    }
    return result;
}

std::optional<QString> publicJournalLine(const QString& line) {
    static const QString separator = QStringLiteral(" · ");
    const QStringList parts = Graphemes::prefix(line, lineCharacterLimit).split(separator);
    // At least three parts, so a line without a text is refused; a text that holds the separator
    // itself gives more parts and still passes. The second part must be a kind word Trace knows.
    if (parts.size() < 3 || !matchesTime(parts[0]) || !Trace::kindFromWord(parts[1])) return std::nullopt;
    return parts[0] + separator + parts[1];
}

std::optional<JournalEventDTO> action(const QString& line, double now) {
    const auto text = publicJournalLine(line);
    if (!text) return std::nullopt;
    const bool failure = text->endsWith(Trace::word(Trace::Kind::failure));
    // The journal line carries a time of day but no date, so the event is stamped with now and the
    // line's own time stays in the message.
    return JournalEventDTO{now,
                           failure ? QStringLiteral("warning") : QStringLiteral("info"),
                           QStringLiteral("mac.action"),
                           *text,
                           {}};
}

QSet<QString> publicMetadataKeys(const QString& category) {
    QSet<QString> keys{QStringLiteral("status_code"), QStringLiteral("error_kind"),
                       QStringLiteral("duration_ms")};
    if (preparationCategories().contains(category)) {
        for (const char* key :
             {"stage", "seconds", "load_s", "limit_s", "cold", "download", "version", "model", "ready",
              "stalls_load", "stalls_download", "model_failures", "breaks", "max_s"})
            keys.insert(QString::fromLatin1(key));
    }
    return keys;
}

PreparationSummary& preparationSummary() {
    // One function for the process, handed out by reference so that it can be assigned. Nothing
    // guards it, so assign it before event() may run on another thread.
    static PreparationSummary summary;
    return summary;
}

std::optional<JournalEventDTO> event(const QString& line, double now) {
    const auto parsed = object(line);
    if (!parsed) return std::nullopt;
    const QString category = text(*parsed, "category").value_or(QString());
    if (!isPublicCategory(category)) return std::nullopt;
    const auto level = text(*parsed, "level");
    if (!level || !diagnostics::logLevelFromRawValue(*level)) return std::nullopt;
    // Routine outcomes are left out, after the category has been checked, so they use up part of
    // the line limit in collect() but send nothing.
    if (category.endsWith(QLatin1String(".succeeded")) || category.endsWith(QLatin1String(".started")))
        return std::nullopt;
    // The line's own message is not read. The message stays empty unless a summary is built from
    // the filtered metadata and passes the privacy check.
    JournalEventDTO result{
        now, *level, category, {}, publicEntries(*parsed, "metadata", publicMetadataKeys(category))};
    if (const auto& summary = preparationSummary()) {
        const auto summaryText = summary(category, result.metadata);
        if (summaryText && passes([&] {
                diagnostics::DiagnosticsPrivacy::validatePublicText(*summaryText, QStringLiteral("message"));
            }))
            result.message = *summaryText;
    }
    const auto stamp = parsed->find("timestamp");
    if (stamp != parsed->end() && stamp->is_string()) {
        result.timestamp = internetDateTime(QString::fromStdString(stamp->get<std::string>())).value_or(now);
    } else if (stamp != parsed->end() && stamp->is_number()) {
        const double seconds = stamp->get<double>();
        // A value of 800,000,000 becomes 1,778,307,200; one of 1,700,000,000 already counts from
        // 1970 and stays. A missing or unusable stamp leaves now.
        result.timestamp = seconds < 1e9 ? seconds + referenceDateUnixSeconds : seconds;
    }
    return result;
}

std::optional<JournalEventDTO> milestone(const QString& line, double now) {
    static const QSet<QString> keys{QStringLiteral("version"), QStringLiteral("build"),
                                    QStringLiteral("seconds"), QStringLiteral("turns")};
    const auto parsed = object(line);
    if (!parsed) return std::nullopt;
    const auto name = text(*parsed, "name");
    if (!name || name->isEmpty() || !isPublicCategory(*name)) return std::nullopt;
    const auto stamp = parsed->find("ts");
    // Taken as seconds since 1970 without the shift event() makes for small numbers.
    const double timestamp = stamp != parsed->end() && stamp->is_number() ? stamp->get<double>() : now;
    return JournalEventDTO{timestamp,
                           QStringLiteral("info"),
                           name->left(milestoneNameLimit),
                           {},
                           publicEntries(*parsed, "meta", keys)};
}

Collected collect(const Paths& paths, const Offsets& from, double now) {
    Collected collected;
    // The limit applies to lines before conversion, so a rejected line counts too.
    const NewLines actions = readNew(paths.actions, from.actions);
    for (const QString& line : actions.lines.mid(0, lineLimit))
        if (auto converted = action(line, now)) collected.events.append(std::move(*converted));
    const NewLines jsonl = readNew(paths.jsonl, from.jsonl);
    for (const QString& line : jsonl.lines.mid(0, lineLimit))
        if (auto converted = event(line, now)) collected.events.append(std::move(*converted));
    const NewLines marks = readNew(paths.marks, from.marks);
    // Keeps the newest milestones: of 250 lines the first 50 are skipped, and with 100 lines the
    // maximum holds the start at 0.
    for (const QString& line : marks.lines.mid(std::max<qsizetype>(0, marks.lines.size() - lineLimit)))
        if (auto converted = milestone(line, now)) collected.events.append(std::move(*converted));
    // Each offset lies past all the complete lines read, the rejected ones and those over the
    // limit included, so they do not come back at the next call.
    collected.offsets = {actions.offset, jsonl.offset, marks.offset};
    return collected;
}

} // namespace JournalUploadSources
} // namespace sorvel::proto

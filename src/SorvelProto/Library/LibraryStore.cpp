#include "SorvelProto/Library/LibraryStore.h"

#include "SorvelProto/Journal/Trace.h"
#include "SorvelProto/Library/JsonWriter.h"
#include "SorvelStorage/AtomicFile.h"
#include "SorvelStorage/FileBounds.h"
#include "SorvelStorage/SorvelStorage.h"
#include "SorvelStorage/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>
#include <unistd.h>

namespace sorvel::proto::LibraryStore {

namespace {

using namespace JsonReading;

constexpr auto previousName = "proto-library.previous.json";

QString folderOf(const QString& path) {
    return QFileInfo(path).absolutePath();
}

// Builds the message of a required key left out.
[[noreturn]] void missingKey(const char* key) {
    throw DecodingError(DecodingError::Kind::keyNotFound, {},
                        QStringLiteral("No value associated with key \"%1\".").arg(QLatin1String(key)),
                        QLatin1String(key));
}

// A key of the file's own: compared without a call, as a library has a great many of them.
template <std::size_t N>
bool named(std::string_view key, const char (&name)[N]) {
    return key.size() == N - 1 && std::memcmp(key.data(), name, N - 1) == 0;
}

// The handful of texts nearly every record repeats, shared rather than made anew.
QString repeatedText(Element value, std::string_view key) {
    static const QString recording = QStringLiteral("recording"), document = QStringLiteral("document"),
                         computer = QStringLiteral("linux"), mac = QStringLiteral("mac"),
                         phone = QStringLiteral("phone");
    const std::string_view text = utf8(value, key);
    for (const QString* known : {&recording, &document, &computer, &mac, &phone})
        if (text.size() == std::size_t(known->size()) &&
            QLatin1String(text.data(), qsizetype(text.size())) == *known)
            return *known;
    return textOf(text);
}

// One line into the record's stored lines, checked as strictly as every other value.
void readTurn(Element value, StoredLines::Builder& lines) {
    int voiceID = 0;
    std::string_view voiceName, text, time;
    std::optional<QUuid> person;
    double shade = 0;
    unsigned seen = 0;
    for (const auto field : object(value, "turns")) {
        const std::string_view key = field.key;
        const Element member = field.value;
        // By length first: a library holds a great many lines, each with these keys.
        switch (key.size()) {
        case 4:
            if (named(key, "text")) {
                notNull(member, key);
                text = utf8(member, key);
                seen |= 8;
            } else if (named(key, "time")) {
                notNull(member, key);
                time = utf8(member, key);
                seen |= 16;
            }
            break;
        case 5:
            if (named(key, "shade")) {
                notNull(member, key);
                shade = number(member, key);
                seen |= 4;
            }
            break;
        case 6:
            if (named(key, "person") && !member.is_null()) person = uuid(member, key);
            break;
        case 7:
            if (named(key, "voiceID")) {
                notNull(member, key);
                voiceID = smallInteger(member, key);
                seen |= 1;
            }
            break;
        case 9:
            if (named(key, "voiceName")) {
                notNull(member, key);
                voiceName = utf8(member, key);
                seen |= 2;
            }
            break;
        default:
            break;
        }
    }
    if (seen != 31) {
        static constexpr const char* names[] = {"voiceID", "voiceName", "shade", "text", "time"};
        for (int bit = 0; bit < 5; ++bit)
            if (!(seen & (1u << bit))) missingKey(names[bit]);
    }
    lines.add(voiceID, voiceName, person, shade, text, time);
}

SavedDrop readDrop(Element value) {
    const Object drop = object(value, "dropped");
    SavedDrop result;
    result.start = number(required(drop, "start"), "start");
    result.end = number(required(drop, "end"), "end");
    result.text = string(required(drop, "text"), "text");
    result.reason = string(required(drop, "reason"), "reason");
    if (const auto count = optional(drop, "count")) result.count = smallInteger(*count, "count");
    return result;
}

std::map<QString, QString> readTextMap(Element value, std::string_view key) {
    std::map<QString, QString> result;
    for (const auto field : object(value, key))
        result[QString::fromUtf8(field.key.data(), qsizetype(field.key.size()))] = string(field.value, key);
    return result;
}

std::map<int, QString> readShots(Element value) {
    std::map<int, QString> result;
    for (const auto field : object(value, "pendingShots")) {
        const auto second = decimalKey(field.key);
        if (!second)
            throw DecodingError(DecodingError::Kind::dataCorrupted, {QStringLiteral("pendingShots")},
                                QStringLiteral("Could not parse a dictionary key as Int."));
        result[*second] = string(field.value, "pendingShots");
    }
    return result;
}

SavedItem readItem(Element value, StoredLines::Builder& lines) {
    SavedItem item;
    unsigned seen = 0;
    for (const auto field : object(value, "items")) {
        const std::string_view key = field.key;
        const Element member = field.value;
        const bool null = member.is_null();
        switch (key.empty() ? 0 : key[0]) {
        case 'a':
            if (named(key, "audioPath") && !null) item.audioPath = string(member, key);
            break;
        case 'c':
            if (named(key, "caption") && !null)
                item.caption = string(member, key);
            else if (named(key, "changedAt") && !null)
                item.changedAt = date(member, key);
            break;
        case 'd':
            if (named(key, "date")) {
                notNull(member, key);
                item.date = date(member, key);
                seen |= 4;
            } else if (named(key, "duration")) {
                notNull(member, key);
                item.duration = number(member, key);
                seen |= 8;
            } else if (named(key, "dropped")) {
                notNull(member, key);
                for (const auto drop : array(member, key))
                    item.dropped.append(readDrop(drop));
                seen |= 32;
            }
            break;
        case 'i':
            if (named(key, "id")) {
                notNull(member, key);
                item.id = smallInteger(member, key);
                seen |= 1;
            }
            break;
        case 'k':
            if (named(key, "kind") && !null) item.kind = repeatedText(member, key);
            break;
        case 'm':
            if (named(key, "madeOn") && !null) item.madeOn = repeatedText(member, key);
            break;
        case 'p':
            if (null) break;
            if (named(key, "processing"))
                item.processing = RecordProcessingState::read(member);
            else if (named(key, "processingIdentity"))
                item.processingIdentity = ProcessingIdentity::read(member);
            else if (named(key, "pendingMarks")) {
                QList<int> marks;
                for (const auto mark : array(member, key))
                    marks.append(smallInteger(mark, key));
                item.pendingMarks = std::move(marks);
            } else if (named(key, "pendingShots"))
                item.pendingShots = readShots(member);
            break;
        case 's':
            if (named(key, "summary") && !null)
                item.summary = SorvelLink::Digest::read(member);
            else if (named(key, "speakers") && !null)
                item.speakers = readTextMap(member, key);
            break;
        case 't':
            if (named(key, "title")) {
                notNull(member, key);
                item.title = string(member, key);
                seen |= 2;
            } else if (named(key, "turns")) {
                notNull(member, key);
                const Array turns = array(member, key);
                lines.reserve(turns.size());
                for (const auto turn : turns)
                    readTurn(turn, lines);
                seen |= 16;
            }
            break;
        case 'u':
            if (named(key, "uuid") && !null) item.uuid = string(member, key);
            break;
        default:
            break;
        }
    }
    if (seen != 63) {
        static constexpr const char* names[] = {"id", "title", "date", "duration", "turns", "dropped"};
        for (int bit = 0; bit < 6; ++bit)
            if (!(seen & (1u << bit))) missingKey(names[bit]);
    }
    return item;
}

QList<SorvelLink::Grave> readGraves(Element value) {
    QList<SorvelLink::Grave> graves;
    for (const auto element : array(value, "graves")) {
        const Object grave = object(element, "graves");
        graves.append({string(required(grave, "uuid"), "uuid"), date(required(grave, "at"), "at")});
    }
    return graves;
}

QString describeFailure(const DecodingError& error, const QString& where) {
    QString text = error.kindName() + QStringLiteral(" at ") + where;
    if (!error.codingPath().isEmpty()) text += QLatin1Char('.') + error.codingPath().join(QLatin1Char('.'));
    return text + QStringLiteral(": ") + error.debugDescription();
}

// A copy of the damaged bytes beside the file, never replacing one; one that already holds the
// same bytes (a second read in the same second) counts as made.
bool keepBroken(const QString& path, const QByteArray& bytes) {
    const QString target =
        folderOf(path) +
        QStringLiteral("/proto-library.broken-%1.json").arg(QDateTime::currentSecsSinceEpoch());
    QFile existing(target);
    if (existing.exists()) return existing.open(QIODevice::ReadOnly) && existing.readAll() == bytes;
    try {
        AtomicFile::write(target, bytes, {.mode = 0600, .createFolder = false});
        return true;
    } catch (const std::exception&) {
        Trace::write(Trace::Kind::failure,
                     QStringLiteral("библиотека: не смог отложить повреждённый файл - %1")
                         .arg(describe(std::current_exception())));
        return false;
    }
}

// The damaged copy as a second name of the file itself: the file is only ever replaced by a
// rename, so that name keeps these bytes.
void linkBroken(const QString& path) {
    const QString target =
        folderOf(path) + QStringLiteral("/proto-library.broken-%1.json").arg(QDateTime::currentSecsSinceEpoch());
    if (::link(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) != 0 && errno != EEXIST)
        Trace::write(Trace::Kind::failure, QStringLiteral("библиотека: не смог отложить повреждённый файл - %1")
                                               .arg(QString::fromLocal8Bit(std::strerror(errno))));
}

// The current file becomes the previous copy in one rename: a second name for the file first,
// then that name over the old copy, so there is never a moment without one. The new file is
// written by rename too, so the linked old file is never changed afterwards.
void keepPrevious(const QString& path) {
    const QString previous = folderOf(path) + QLatin1Char('/') + QLatin1String(previousName);
    // Named as a write of the previous copy would name its temporary, so a kill leaves nothing the
    // next load does not sweep.
    const QByteArray from = QFile::encodeName(path),
                     staging = QFile::encodeName(AtomicFile::temporaryPath(previous));
    if (::link(from.constData(), staging.constData()) == 0) {
        if (::rename(staging.constData(), QFile::encodeName(previous).constData()) != 0)
            ::unlink(staging.constData());
        return;
    }
    // A file system without hard links: copy the bytes.
    QFile current(path);
    if (!current.open(QIODevice::ReadOnly)) return;
    try {
        AtomicFile::write(previous, current.readAll(), {.mode = 0600, .createFolder = false});
    } catch (const std::exception&) {
        // The save goes on without a previous copy.
    }
}

} // namespace

QString fileURL() {
    const auto defaults = UserDefaults::standard();
    const QVariant override = defaults->value(QStringLiteral("sorvel.proto.library.path"));
    if (override.typeId() == QMetaType::QString && !override.toString().isEmpty()) return override.toString();
    return storage::SorvelStorage::current().dataDirectory() + QStringLiteral("/proto-library.json");
}

QString previousCopyPath() {
    return folderOf(fileURL()) + QLatin1Char('/') + QLatin1String(previousName);
}

void writeDocument(JsonWriter& writer, const std::optional<QList<SorvelLink::Grave>>& graves, qsizetype count,
                   const std::function<void(JsonWriter&, qsizetype)>& item) {
    writer.beginObject();
    if (graves) {
        writer.key("graves");
        writer.beginArray();
        for (const SorvelLink::Grave& grave : *graves) {
            writer.beginObject();
            writer.key("at");
            writer.date(grave.at);
            writer.key("uuid");
            writer.value(grave.uuid);
            writer.endObject();
        }
        writer.endArray();
    }
    writer.key("items");
    writer.beginArray();
    for (qsizetype i = 0; i < count; ++i)
        item(writer, i);
    writer.endArray();
    writer.endObject();
}

void writeItem(JsonWriter& writer, const SavedItem& item, const std::function<void(JsonWriter&)>& turns) {
    writer.beginObject();
    if (item.audioPath) {
        writer.key("audioPath");
        writer.value(*item.audioPath);
    }
    if (item.caption) {
        writer.key("caption");
        writer.value(*item.caption);
    }
    if (item.changedAt) {
        writer.key("changedAt");
        writer.date(*item.changedAt);
    }
    writer.key("date");
    writer.date(item.date);
    writer.key("dropped");
    writer.beginArray();
    for (const SavedDrop& drop : item.dropped) {
        writer.beginObject();
        if (drop.count) {
            writer.key("count");
            writer.value(*drop.count);
        }
        writer.key("end");
        writer.value(drop.end);
        writer.key("reason");
        writer.value(drop.reason);
        writer.key("start");
        writer.value(drop.start);
        writer.key("text");
        writer.value(drop.text);
        writer.endObject();
    }
    writer.endArray();
    writer.key("duration");
    writer.value(item.duration);
    writer.key("id");
    writer.value(item.id);
    if (item.kind) {
        writer.key("kind");
        writer.value(*item.kind);
    }
    if (item.madeOn) {
        writer.key("madeOn");
        writer.value(*item.madeOn);
    }
    if (item.pendingMarks) {
        writer.key("pendingMarks");
        writer.beginArray();
        for (const int mark : *item.pendingMarks)
            writer.value(mark);
        writer.endArray();
    }
    if (item.pendingShots) {
        std::map<QString, const QString*> sorted;
        for (const auto& [second, file] : *item.pendingShots)
            sorted[QString::number(second)] = &file;
        writer.key("pendingShots");
        writer.beginObject();
        for (const auto& [second, file] : sorted) {
            writer.key(second);
            writer.value(*file);
        }
        writer.endObject();
    }
    if (item.processing) {
        writer.key("processing");
        item.processing->write(writer);
    }
    if (item.processingIdentity) {
        writer.key("processingIdentity");
        item.processingIdentity->write(writer);
    }
    if (item.speakers) {
        writer.key("speakers");
        writer.beginObject();
        for (const auto& [voice, person] : *item.speakers) {
            writer.key(voice);
            writer.value(person);
        }
        writer.endObject();
    }
    if (item.summary) {
        writer.key("summary");
        item.summary->write(writer);
    }
    writer.key("title");
    writer.value(item.title);
    writer.key("turns");
    if (turns) {
        turns(writer);
    } else {
        writer.beginArray();
        for (const SavedTurn& turn : item.turns)
            writeTurn(writer, turn.person, turn.shade, turn.text, turn.time, turn.voiceID, turn.voiceName);
        writer.endArray();
    }
    if (item.uuid) {
        writer.key("uuid");
        writer.value(*item.uuid);
    }
    writer.endObject();
}

QByteArray encode(const Saved& saved) {
    JsonWriter writer;
    writeDocument(writer, saved.graves, saved.items.size(),
                  [&](JsonWriter& out, qsizetype i) { writeItem(out, saved.items[i]); });
    return writer.take();
}

std::size_t parallelSlices(std::size_t records) {
    constexpr std::size_t perSlice = 1000;
    return std::clamp<std::size_t>(records / perSlice, 1,
                                   std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), 4));
}

QList<SavedTurn> savedTurns(const StoredLines& lines) {
    QList<SavedTurn> turns;
    turns.reserve(qsizetype(lines.size()));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const StoredLines::Line& line = lines[i];
        turns.append({line.voiceID, textOf(lines.name(line.name)), lines.person(i), line.shade,
                      textOf(line.text), textOf(line.time)});
    }
    return turns;
}

namespace {

void makeFolderOf(const QString& path) {
    if (!QDir().mkpath(folderOf(path)))
        throw ForeignError::fromErrno(errno ? errno : EACCES,
                                      QStringLiteral("не удалось создать папку библиотеки"));
}

} // namespace

void store(const QString& path, const QByteArray& bytes, const SaveOptions& options) {
    makeFolderOf(path);
    if (!options.keepPrevious && QFileInfo::exists(path)) keepPrevious(path);
    AtomicFile::write(path, bytes, {.mode = 0600, .createFolder = false});
}

void save(const Saved& saved, const SaveOptions& options) {
    const QString path = fileURL();
    makeFolderOf(path);
    store(path, encode(saved), options);
}

namespace {

std::size_t cores() {
    return std::max(1u, std::thread::hardware_concurrency());
}

// The file as this application writes it parts two records of the list with these bytes, and
// the list begins after these: a raw line feed is never inside a text, so either is found only
// between values.
constexpr std::string_view recordSeam = "\n    },\n    {";
constexpr std::string_view listStart = "\n  \"items\": [";

bool isSpace(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// The records of a large file of that form, parsed in slices cut at seams between records, each
// slice by a parser of its own on a thread of its own. Each slice becomes a document in place,
// nested as deep as in the file: the first is closed after its last record ("]}"), the others
// are wrapped in two arrays ("[[", "]]"); the wrappers take the comma and spaces of the seams
// and the file's end, and the bytes are put back afterwards. When every slice reads, the first
// ends inside its root's last key, "items", the others are each one list of values and the file
// ends right after the last record, the whole file reads as one document with the same records.
// Anything else (a file of another form or damaged beyond the records' values) is left to one
// parse of the whole. parsers keeps the records' values.
std::optional<std::pair<Object, std::vector<Element>>> parseInSlices(
    JsonReading::FileBytes& bytes, std::size_t slices, std::vector<std::unique_ptr<simdjson::dom::parser>>& parsers) {
    if (slices < 2) return std::nullopt;
    const std::string_view file(bytes.data(), bytes.size());
    const std::size_t list = file.find(listStart);
    if (list == std::string_view::npos) return std::nullopt;
    // The end: the last record's "}", then the list's "]" and the root's "}".
    std::size_t last = file.size();
    for (const char bracket : {'}', ']', '}'}) {
        while (last > list && isSpace(file[last - 1]))
            --last;
        if (last == list || file[--last] != bracket) return std::nullopt;
    }
    // The last slice is read in place too, with simdjson's room behind it.
    if (last + 3 + simdjson::SIMDJSON_PADDING > bytes.size() + bytes.room()) return std::nullopt;
    std::vector<std::size_t> seams;
    for (std::size_t slice = 1; slice < slices; ++slice) {
        const std::size_t from = std::max(list + (last - list) * slice / slices,
                                          seams.empty() ? list : seams.back() + recordSeam.size());
        const std::size_t seam = file.find(recordSeam, from);
        if (seam == std::string_view::npos || seam + recordSeam.size() > last) break;
        seams.push_back(seam);
    }
    if (seams.empty()) return std::nullopt;

    // Slice k runs from the start of the file or its "[[" to its "]}" or "]]".
    struct Slice {
        std::size_t from = 0, to = 0;
        Element root;
        bool read = false;
    };
    std::vector<Slice> parts(seams.size() + 1);
    QByteArray kept;
    char* const data = bytes.data();
    const auto wrap = [&](std::size_t at, std::string_view wrapper) {
        kept.append(data + at, qsizetype(wrapper.size()));
        std::memcpy(data + at, wrapper.data(), wrapper.size());
    };
    for (std::size_t k = 0; k < seams.size(); ++k) {
        // "\n    }" then ",\n    " then "{": the comma and line feed close one slice, the last
        // two spaces open the next.
        const std::size_t comma = seams[k] + 6;
        wrap(comma, k == 0 ? "]}" : "]]");
        wrap(comma + 4, "[[");
        parts[k].to = comma + 2;
        parts[k + 1].from = comma + 4;
    }
    wrap(last + 1, "]]");
    parts.back().to = last + 3;
    parsers.clear();
    for (std::size_t k = 0; k < parts.size(); ++k)
        parsers.push_back(std::make_unique<simdjson::dom::parser>());
    {
        const auto parseSlice = [&](std::size_t k) {
            try {
                parts[k].root = JsonReading::parse(
                    *parsers[k], std::string_view(data + parts[k].from, parts[k].to - parts[k].from));
                parts[k].read = true;
            } catch (const DecodingError&) {
            }
        };
        std::vector<std::jthread> helpers;
        for (std::size_t k = 1; k < parts.size(); ++k)
            helpers.emplace_back(parseSlice, k);
        parseSlice(0);
    }
    // The file's own bytes again, for a broken copy and for the lines' storage.
    qsizetype at = 0;
    const auto unwrap = [&](std::size_t to, std::size_t size) {
        std::memcpy(data + to, kept.constData() + at, size);
        at += qsizetype(size);
    };
    for (std::size_t k = 0; k < seams.size(); ++k) {
        unwrap(seams[k] + 6, 2);
        unwrap(seams[k] + 10, 2);
    }
    unwrap(last + 1, 2);

    if (!std::all_of(parts.cbegin(), parts.cend(), [](const Slice& part) { return part.read; }))
        return std::nullopt;
    Object root;
    if (parts[0].root.get_object().get(root)) return std::nullopt;
    int lists = 0;
    std::string_view lastKey;
    Element items;
    for (const auto field : root) {
        lists += named(field.key, "items");
        lastKey = field.key;
        items = field.value;
    }
    Array head;
    if (lists != 1 || !named(lastKey, "items") || items.get_array().get(head)) return std::nullopt;
    std::vector<Element> records;
    records.reserve(head.size() * parts.size() * 11 / 10);
    for (const auto record : head)
        records.push_back(record);
    for (std::size_t k = 1; k < parts.size(); ++k) {
        Array outer, inner;
        if (parts[k].root.get_array().get(outer) || outer.size() != 1 ||
            outer.at(0).value_unsafe().get_array().get(inner))
            return std::nullopt;
        for (const auto record : inner)
            records.push_back(record);
    }
    return std::pair(root, std::move(records));
}

// The parse's block of unescaped texts, taken from it to outlive it.
std::shared_ptr<std::uint8_t[]> textsOf(simdjson::dom::parser& parser) {
    return std::shared_ptr<std::uint8_t[]>(parser.doc.string_buf.release());
}

// The decoding of load; inPlace, when given, holds the same bytes, which a large file's parse
// changes while it reads them and puts back afterwards.
Decoded decodeWith(const QByteArray& bytes, const LoadOptions& options, JsonReading::FileBytes* inPlace) {
    simdjson::dom::parser parser;
    std::vector<std::unique_ptr<simdjson::dom::parser>> sliceParsers;
    Object root;
    std::vector<Element> elements;
    // Slices for large files only, a MB each at least, cut in place: only in bytes that may change.
    constexpr std::size_t perSlice = 1 << 20;
    if (auto sliced = inPlace ? parseInSlices(*inPlace,
                                              std::clamp<std::size_t>(std::size_t(bytes.size()) / perSlice, 1,
                                                                      std::min<std::size_t>(cores(), 4)),
                                              sliceParsers)
                              : std::nullopt) {
        root = sliced->first;
        elements = std::move(sliced->second);
    } else {
        sliceParsers.clear();
        Element document;
        try {
            document = inPlace && inPlace->room() >= simdjson::SIMDJSON_PADDING
                           ? JsonReading::parse(parser, std::string_view(inPlace->data(), inPlace->size()))
                           : JsonReading::parse(parser, bytes);
        } catch (const DecodingError& error) {
            return {Unreadable{describeFailure(error, QStringLiteral("<root>")).left(120)}, true};
        }
        if (document.get_object().get(root))
            return {Unreadable{QStringLiteral("typeMismatch at <root>: Expected to decode Dictionary but found "
                                              "another type instead.")
                                   .left(120)},
                    true};
        const auto itemsResult = root["items"];
        if (itemsResult.error())
            return {Unreadable{QStringLiteral("keyNotFound at <root>: No value associated with key \"items\".")},
                    true};
        const Element itemsValue = itemsResult.value_unsafe();
        if (!itemsValue.is_array())
            return {Unreadable{QStringLiteral("typeMismatch at items: Expected to decode Array but found another "
                                              "type instead.")
                                   .left(120)},
                    true};
        const Array items = itemsValue.get_array().value_unsafe();
        elements.reserve(items.size());
        for (const auto element : items)
            elements.push_back(element);
    }

    Loaded loaded;

    // Records decode on their own, so a large library is read in a few slices at once; the
    // slices are joined in file order.
    struct Slice {
        std::size_t from = 0, to = 0;
        QList<SavedItem> items;
        QList<StoredLines> lines;
        StoredLines::Builder builder;
        int lost = 0;
        std::optional<QString> firstFailure;
    };
    const auto readSlice = [&](Slice& slice) {
        slice.items.reserve(qsizetype(slice.to - slice.from));
        prefault(reinterpret_cast<char*>(slice.items.data()), slice.items.capacity() * qsizetype(sizeof(SavedItem)));
        if (options.linesAsStored) slice.lines.reserve(qsizetype(slice.to - slice.from));
        for (std::size_t index = slice.from; index < slice.to; ++index) {
            try {
                SavedItem item = readItem(elements[index], slice.builder);
                if (options.linesAsStored) {
                    slice.lines.append(slice.builder.finish());
                } else {
                    item.turns = savedTurns(slice.builder.finish());
                }
                slice.items.append(std::move(item));
            } catch (const DecodingError& error) {
                slice.builder.discard();
                ++slice.lost;
                if (!slice.firstFailure)
                    slice.firstFailure = describeFailure(error, QStringLiteral("items[%1]").arg(index));
            }
        }
    };
    std::vector<Slice> slices(parallelSlices(elements.size()));
    for (std::size_t i = 0; i < slices.size(); ++i) {
        slices[i].from = elements.size() * i / slices.size();
        slices[i].to = elements.size() * (i + 1) / slices.size();
    }
    loaded.items.reserve(qsizetype(elements.size()));
    {
        std::vector<std::jthread> helpers;
        // The joined list's memory is mapped meanwhile: its first touch would cost the joining
        // thread more than the moves themselves.
        if (slices.size() > 1)
            helpers.emplace_back([&] {
                prefault(reinterpret_cast<char*>(loaded.items.data()),
                         loaded.items.capacity() * qsizetype(sizeof(SavedItem)));
            });
        for (std::size_t i = 1; i < slices.size(); ++i)
            helpers.emplace_back([&, i] { readSlice(slices[i]); });
        readSlice(slices[0]);
    }

    std::optional<QString> firstFailure;
    StoredLines::Builder lines;
    if (options.linesAsStored) loaded.lines.reserve(qsizetype(elements.size()));
    for (Slice& slice : slices) {
        loaded.items.append(std::move(slice.items));
        loaded.lines.append(std::move(slice.lines));
        lines.absorb(std::move(slice.builder));
        loaded.lost += slice.lost;
        if (!firstFailure) firstFailure = std::move(slice.firstFailure);
    }
    std::optional<QString> gravesFailure;
    if (const auto graves = optional(root, "graves")) {
        try {
            loaded.graves = readGraves(*graves);
        } catch (const DecodingError& error) {
            loaded.gravesLost = true;
            gravesFailure = describeFailure(error, QStringLiteral("graves"));
        }
    }
    if (!loaded.items.isEmpty()) {
        const bool damaged = loaded.lost > 0 || loaded.gravesLost;
        if (options.linesAsStored) {
            // The lines' texts stay in the parse's string blocks, which live as long as any of them.
            std::vector<std::shared_ptr<std::uint8_t[]>> blocks;
            if (sliceParsers.empty()) blocks.push_back(textsOf(parser));
            for (const auto& sliceParser : sliceParsers)
                blocks.push_back(textsOf(*sliceParser));
            lines.settle(std::make_shared<const std::vector<std::shared_ptr<std::uint8_t[]>>>(std::move(blocks)));
        }
        return {std::move(loaded), damaged};
    }
    // Nothing salvaged: only a document that reads strictly, as an empty library, is usable.
    if (loaded.lost > 0) return {Unreadable{firstFailure->left(120)}, true};
    if (loaded.gravesLost) return {Unreadable{gravesFailure->left(120)}, true};
    return {std::move(loaded), false};
}

} // namespace

Decoded decode(const QByteArray& bytes, const LoadOptions& options) {
    return decodeWith(bytes, options, nullptr);
}

namespace {

// What killed saves left beside the file: temporaries of the file, of its previous copy and of
// the damaged copies.
void sweepLeftovers(const QString& path) {
    static const QRegularExpression broken(QStringLiteral("^proto-library\\.broken-[0-9]+\\.json$"));
    const QString own = QFileInfo(path).fileName();
    AtomicFile::sweep(folderOf(path), [&](const AtomicFile::Temporary& temporary) {
        return temporary.target == own || temporary.target == QLatin1String(previousName) ||
               broken.match(temporary.target).hasMatch() || (temporary.cut && own.startsWith(temporary.target));
    });
}

} // namespace

Read load(const LoadOptions& options) {
    const QString path = fileURL();
    sweepLeftovers(path);
    QFile file;
    switch (FileBounds::openRegular(file, path)) {
    case FileBounds::Read::Outcome::missing: return Missing{};
    case FileBounds::Read::Outcome::read: break;
    default:
        return Unreadable{!QFileInfo(path).isFile() ? QStringLiteral("на месте файла не обычный файл")
                              : QStringLiteral("файл не открылся на чтение")};
    }
    // Too large to be a real library: refused unread and set aside as a damaged one is, by a
    // second name rather than a copy of its bytes.
    if (!FileBounds::fits(QFileInfo(path).fileName(), file.size(), FileBounds::Holds::library)) {
        linkBroken(path);
        return Unreadable{QStringLiteral("файл весит %1 байт, больше, чем бывает у списка записей").arg(file.size())};
    }
    JsonReading::FileBytes bytes = JsonReading::readForParsing(file);
    if (file.error() != QFileDevice::NoError) return Unreadable{file.errorString()};
    file.close();

    const QByteArray view = bytes.view();
    Decoded decoded = decodeWith(view, options, &bytes);
    if (!decoded.damaged) return std::move(decoded.read);
    const bool kept = keepBroken(path, view);
    if (auto* loaded = std::get_if<Loaded>(&decoded.read)) {
        if (loaded->gravesLost)
            Trace::write(Trace::Kind::failure,
                         QStringLiteral("библиотека: список удалённых записей не прочитался - копия файла "
                                        "отложена рядом"));
        // Without a copy, the next save would drop what could not be read for good.
        if (!kept)
            return Unreadable{
                QStringLiteral("часть записей не прочиталась, а копию файла отложить не удалось")};
    }
    return std::move(decoded.read);
}

} // namespace sorvel::proto::LibraryStore

#include "SorvelProto/Library/LibraryStoreReading.h"
#include "SorvelStorage/JsonScanner.h"

#include <algorithm>
#include <thread>

// The library file's bytes into its records: a large file parsed in slices on threads of their
// own, the records decoded in slices too and joined in file order, what cannot be read left out.

namespace sorvel::proto::LibraryStore {

using namespace JsonReading;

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

std::size_t cores() {
    return std::max(1u, std::thread::hardware_concurrency());
}

// The file as this application writes it parts two records of the list with these bytes, and
// the list begins after these: a raw line feed is never inside a text, so either is found only
// between values.
constexpr std::string_view recordSeam = "\n    },\n    {";
constexpr std::string_view listStart = "\n  \"items\": [";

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
        while (last > list && sorvel::json::isSpace(file[last - 1]))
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

Decoded decodeDamaged(const QByteArray& bytes, const LoadOptions& options, const QString& failure);

// The decoding of a document; places, for a document made of the records a damaged file still
// holds whole, gives each record's place in that file.
Decoded decodeDocument(const QByteArray& bytes, const LoadOptions& options, JsonReading::FileBytes* inPlace,
                       const std::vector<qsizetype>* places) {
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
            const QString failure = describeFailure(error, QStringLiteral("<root>"));
            if (places) return {Unreadable{failure.left(120)}, true};
            return decodeDamaged(bytes, options, failure);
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
        QList<LostRecord> lost;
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
                const qsizetype place = places ? (*places)[index] : qsizetype(index);
                slice.lost.append(lostRecord(simdjson::to_string(elements[index]), place,
                                             describeFailure(error, QStringLiteral("items[%1]").arg(place))));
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

    StoredLines::Builder lines;
    if (options.linesAsStored) loaded.lines.reserve(qsizetype(elements.size()));
    for (Slice& slice : slices) {
        loaded.items.append(std::move(slice.items));
        loaded.lines.append(std::move(slice.lines));
        lines.absorb(std::move(slice.builder));
        loaded.lost.append(std::move(slice.lost));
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
        const bool damaged = !loaded.lost.isEmpty() || loaded.gravesLost;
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
    if (!loaded.lost.isEmpty()) return {Unreadable{loaded.lost.first().failure.left(120)}, true};
    if (loaded.gravesLost) return {Unreadable{gravesFailure->left(120)}, true};
    return {std::move(loaded), false};
}

// The records of a file that does not parse: those that stand whole are put into a document of
// their own, each first parsed alone so that one that is no JSON cannot spoil the others.
Decoded decodeDamaged(const QByteArray& bytes, const LoadOptions& options, const QString& failure) {
    Decoded unreadable{Unreadable{failure.left(120)}, true};
    const std::optional<WholeParts> parts = wholeParts(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    if (!parts || parts->records.empty()) return unreadable;
    simdjson::dom::parser check;
    const auto parseError = [&](std::string_view part) -> std::optional<DecodingError> {
        try {
            JsonReading::parse(check, QByteArray::fromRawData(part.data(), qsizetype(part.size())));
            return std::nullopt;
        } catch (const DecodingError& error) {
            return error;
        }
    };
    QByteArray document;
    document.reserve(bytes.size() + 64);
    document += '{';
    bool gravesLost = false;
    if (parts->graves) {
        if (parseError(*parts->graves)) {
            gravesLost = true;
        } else {
            document += "\"graves\": ";
            document.append(parts->graves->data(), qsizetype(parts->graves->size()));
            document += ", ";
        }
    }
    document += "\"items\": [";
    QList<LostRecord> lost = parts->lost;
    std::vector<qsizetype> places;
    for (const auto& [record, place] : parts->records) {
        if (const auto error = parseError(record)) {
            lost.append(lostRecord(record, place, describeFailure(*error, QStringLiteral("items[%1]").arg(place))));
            continue;
        }
        if (!places.empty()) document += ", ";
        document.append(record.data(), qsizetype(record.size()));
        places.push_back(place);
    }
    document += "]}";
    Decoded kept = decodeDocument(document, options, nullptr, &places);
    auto* loaded = std::get_if<Loaded>(&kept.read);
    if (!loaded || loaded->items.isEmpty()) return unreadable;
    lost.append(std::move(loaded->lost));
    std::stable_sort(lost.begin(), lost.end(),
                     [](const LostRecord& a, const LostRecord& b) { return a.index < b.index; });
    loaded->lost = std::move(lost);
    loaded->gravesLost = loaded->gravesLost || gravesLost;
    loaded->brokenDocument = true;
    return {std::move(kept.read), true};
}

} // namespace

Decoded decodeWith(const QByteArray& bytes, const LoadOptions& options, JsonReading::FileBytes* inPlace) {
    return decodeDocument(bytes, options, inPlace, nullptr);
}

Decoded decode(const QByteArray& bytes, const LoadOptions& options) {
    return decodeWith(bytes, options, nullptr);
}

} // namespace sorvel::proto::LibraryStore

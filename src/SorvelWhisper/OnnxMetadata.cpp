/*
 * Reads protobuf's wire format straight from the file with a small field walker, into which each
 * reader passes a visitor for the fields it wants. Weights are reached by nesting walks: model,
 * graph, initializer, entry. All levels share one device and its position, and a walk moves on to
 * the end of a delimited field after the visit. A refusal at any depth travels up as false and
 * ends as an empty optional.
 */
#include "OnnxMetadata.h"

#include <QFile>
#include <functional>

namespace sorvel::whisper {
namespace {

// Field numbers of onnx.proto.
constexpr quint64 graphField = 7;          // ModelProto.graph
constexpr quint64 metadataPropsField = 14; // ModelProto.metadata_props
constexpr quint64 initializerField = 5;    // GraphProto.initializer
constexpr quint64 externalDataField = 13;  // TensorProto.external_data
constexpr quint64 dataLocationField = 14;  // TensorProto.data_location
constexpr quint64 external = 1;            // TensorProto.DataLocation.EXTERNAL
// 16 MiB. A longer entry is refused before its key or value is read into memory.
constexpr quint64 largestEntry = 1 << 24;

// Each byte carries seven bits, lowest group first, and its top bit says that another follows:
// 0xAC 0x02 gives 44 + (2 << 7) = 300. Nothing when the device ends early or a tenth byte still
// asks for more.
std::optional<quint64> varint(QIODevice& in) {
    quint64 value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        char byte = 0;
        if (!in.getChar(&byte)) return std::nullopt;
        value |= quint64(quint8(byte) & 0x7f) << shift;
        if (!(quint8(byte) & 0x80)) return value;
    }
    return std::nullopt;
}

// One field as the walk meets it: a varint's value, or a length-delimited field's extent, which
// the visitor may read; the walk then goes on after it.
struct Field {
    quint64 number = 0;
    // Visitors test this besides the number, because start and length are set only for delimited
    // fields and value only for varints.
    bool delimited = false;
    quint64 value = 0;  // varint fields
    qint64 start = 0;   // length-delimited fields
    quint64 length = 0; // length-delimited fields
};

// Walks the fields of one message between the device's position and end; false when they are
// not well-formed or the visitor refuses one.
bool walk(QIODevice& in, qint64 end, const std::function<bool(const Field&)>& visit) {
    while (in.pos() < end) {
        const auto tag = varint(in);
        if (!tag) return false;
        // The low three bits of the tag are the wire type, the rest the field number: 0x72 is 114,
        // so type 2 and field 14.
        Field field{*tag >> 3};
        switch (*tag & 7) {
        case 0: {
            const auto value = varint(in);
            if (!value) return false;
            field.value = *value;
            if (!visit(field)) return false;
            break;
        }
        // Fixed-size fields, eight bytes here and four below, are passed over without calling the
        // visitor.
        case 1:
            if (!in.seek(in.pos() + 8)) return false;
            break;
        case 5:
            if (!in.seek(in.pos() + 4)) return false;
            break;
        case 2: {
            const auto length = varint(in);
            if (!length || *length > quint64(end - in.pos())) return false;
            field.delimited = true;
            field.start = in.pos();
            field.length = *length;
            // Seeks from the field's start, so it does not matter how much of the field the
            // visitor has read.
            if (!visit(field) || !in.seek(field.start + qint64(field.length))) return false;
            break;
        }
        default:
            return false;
        }
    }
    // A varint or a fixed-size field can run past the end of a nested message; the loop stops then
    // too, and this comparison turns it into a failure.
    return in.pos() == end;
}

// A StringStringEntryProto: key 1, value 2.
std::optional<std::pair<QString, QString>> entry(QIODevice& in, const Field& field) {
    if (field.length > largestEntry) return std::nullopt;
    std::pair<QString, QString> result;
    const bool wellFormed = walk(in, field.start + qint64(field.length), [&](const Field& part) {
        // Unknown fields are skipped. A key or value that does not occur stays an empty string.
        if (part.number != 1 && part.number != 2) return true;
        const QString text = QString::fromUtf8(in.read(qint64(part.length)));
        (part.number == 1 ? result.first : result.second) = text;
        return true;
    });
    if (!wellFormed) return std::nullopt;
    return result;
}

} // namespace

std::optional<std::map<QString, QString>> OnnxMetadata::read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    std::map<QString, QString> props;
    const bool wellFormed = walk(file, file.size(), [&](const Field& field) {
        if (field.number != metadataPropsField || !field.delimited) return true;
        const auto pair = entry(file, field);
        // When a key occurs twice, the later value replaces the earlier one.
        if (pair) props[pair->first] = pair->second;
        return pair.has_value();
    });
    if (!wellFormed) return std::nullopt;
    return props;
}

std::optional<std::vector<OnnxMetadata::ExternalData>> OnnxMetadata::externalData(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    std::vector<ExternalData> found;
    auto tensor = [&](const Field& initializer) {
        // Entries are gathered whatever the data location says, because the location field may
        // come after them; whether the tensor is external is decided once the walk is over.
        std::map<QString, QString> entries;
        bool isExternal = false;
        const bool wellFormed =
            walk(file, initializer.start + qint64(initializer.length), [&](const Field& field) {
                if (field.number == dataLocationField && !field.delimited)
                    isExternal = field.value == external;
                if (field.number != externalDataField || !field.delimited) return true;
                const auto pair = entry(file, field);
                if (pair) entries[pair->first] = pair->second;
                return pair.has_value();
            });
        if (!wellFormed) return false;
        if (!isExternal) return true;
        ExternalData data{entries[QStringLiteral("location")], 0, std::nullopt};
        bool ok = true;
        // Presence is tested first, as parsing the empty string of an absent key would fail. An
        // absent offset stays 0 and an absent length stays unset.
        if (entries.count(QStringLiteral("offset")))
            data.offset = entries[QStringLiteral("offset")].toULongLong(&ok);
        // Testing ok first keeps a bad offset from being hidden by a length that parses, since
        // toULongLong overwrites ok.
        if (ok && entries.count(QStringLiteral("length")))
            data.length = entries[QStringLiteral("length")].toULongLong(&ok);
        if (!ok) return false;
        found.push_back(std::move(data));
        return true;
    };
    const bool wellFormed = walk(file, file.size(), [&](const Field& field) {
        if (field.number != graphField || !field.delimited) return true;
        return walk(file, field.start + qint64(field.length), [&](const Field& graphPart) {
            return graphPart.number != initializerField || !graphPart.delimited || tensor(graphPart);
        });
    });
    if (!wellFormed) return std::nullopt;
    // A model that keeps its weights inside gives an empty list, which is distinct from nothing
    // for a failed read.
    return found;
}

} // namespace sorvel::whisper

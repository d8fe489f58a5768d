#include "SorvelProto/Link/LinkJson.h"

#include "SorvelProto/Library/JsonReading.h"
#include "SorvelProto/Library/JsonWriter.h"

#include <simdjson.h>

namespace sorvel::proto::SorvelLink {

namespace R = JsonReading;

namespace {

// The store writer indents; the link sends one line.
QByteArray compact(QByteArray pretty) {
    QByteArray out(pretty.size(), Qt::Uninitialized);
    std::size_t size = 0;
    if (simdjson::minify(pretty.constData(), std::size_t(pretty.size()), out.data(), size) !=
        simdjson::SUCCESS)
        return pretty;
    out.truncate(qsizetype(size));
    return out;
}

void dateValue(JsonWriter& writer, std::string_view key, const QDateTime& date) {
    writer.key(key);
    writer.value(dateText(date));
}

void optionalText(JsonWriter& writer, std::string_view key, const std::optional<QString>& text) {
    if (!text) return;
    writer.key(key);
    writer.value(*text);
}

QDateTime readDate(R::Element value, std::string_view key) {
    std::string_view text;
    if (value.get_string().get(text)) R::mismatch(key, "Date");
    const auto date = parseDate(text);
    if (!date)
        throw DecodingError(DecodingError::Kind::dataCorrupted,
                            {QString::fromUtf8(key.data(), qsizetype(key.size()))},
                            QStringLiteral("Expected date string to be ISO8601-formatted."));
    return *date;
}

std::optional<QString> optionalString(R::Object object, std::string_view key) {
    if (const auto value = R::optional(object, key)) return R::string(*value, key);
    return std::nullopt;
}

void writeRecord(JsonWriter& writer, const Record& record) {
    writer.beginObject();
    writer.key("uuid");
    writer.value(record.uuid);
    dateValue(writer, "changedAt", record.changedAt);
    optionalText(writer, "id", record.id);
    writer.key("title");
    writer.value(record.title);
    dateValue(writer, "date", record.date);
    writer.key("duration");
    writer.value(record.duration);
    writer.key("turns");
    writer.beginArray();
    for (const Record::Turn& turn : record.turns) {
        writer.beginObject();
        writer.key("voiceID");
        writer.value(turn.voiceID);
        writer.key("voiceName");
        writer.value(turn.voiceName);
        writer.key("text");
        writer.value(turn.text);
        writer.key("time");
        writer.value(turn.time);
        writer.endObject();
    }
    writer.endArray();
    optionalText(writer, "madeOn", record.madeOn);
    if (record.summary) {
        writer.key("summary");
        record.summary->write(writer);
    }
    optionalText(writer, "note", record.note);
    writer.endObject();
}

Record readRecord(R::Element value) {
    const auto object = R::object(value, "records");
    Record record;
    record.uuid = R::string(R::required(object, "uuid"), "uuid");
    record.changedAt = readDate(R::required(object, "changedAt"), "changedAt");
    record.id = optionalString(object, "id");
    record.title = R::string(R::required(object, "title"), "title");
    record.date = readDate(R::required(object, "date"), "date");
    record.duration = R::string(R::required(object, "duration"), "duration");
    for (const auto element : R::array(R::required(object, "turns"), "turns")) {
        const auto turn = R::object(element, "turns");
        record.turns.append({R::smallInteger(R::required(turn, "voiceID"), "voiceID"),
                             R::string(R::required(turn, "voiceName"), "voiceName"),
                             R::string(R::required(turn, "text"), "text"),
                             R::string(R::required(turn, "time"), "time")});
    }
    record.madeOn = optionalString(object, "madeOn");
    if (const auto summary = R::optional(object, "summary")) record.summary = Digest::read(*summary);
    record.note = optionalString(object, "note");
    return record;
}

void writeGrave(JsonWriter& writer, const Grave& grave) {
    writer.beginObject();
    writer.key("uuid");
    writer.value(grave.uuid);
    dateValue(writer, "at", grave.at);
    writer.endObject();
}

template <typename Read>
auto parsed(const QByteArray& json, Read read) {
    simdjson::dom::parser parser;
    return read(R::parse(parser, json));
}

} // namespace

QString dateText(const QDateTime& date) {
    return wholeSecondDate(date);
}

std::optional<QDateTime> parseDate(std::string_view text) {
    if (text.size() == 20) return parseWholeSecondDate(text);
    if (text.size() != 25 || (text[19] != '+' && text[19] != '-') || text[22] != ':') return std::nullopt;
    const auto digit = [&](std::size_t at) { return text[at] >= '0' && text[at] <= '9'; };
    if (!digit(20) || !digit(21) || !digit(23) || !digit(24)) return std::nullopt;
    const int hours = (text[20] - '0') * 10 + (text[21] - '0');
    const int minutes = (text[23] - '0') * 10 + (text[24] - '0');
    if (hours > 23 || minutes > 59) return std::nullopt;
    std::string local(text.substr(0, 19));
    local += 'Z';
    const auto wall = parseWholeSecondDate(local);
    if (!wall) return std::nullopt;
    const qint64 offset = (hours * 60 + minutes) * 60 * (text[19] == '+' ? 1 : -1);
    return wall->addSecs(-offset);
}

QString kindText(Kind kind) {
    switch (kind) {
    case Kind::audio:
        return QStringLiteral("audio");
    case Kind::pull:
        return QStringLiteral("pull");
    case Kind::sync:
        return QStringLiteral("sync");
    case Kind::link:
        return QStringLiteral("link");
    }
    return {};
}

std::optional<Kind> kindFromText(std::string_view text) {
    if (text == "audio") return Kind::audio;
    if (text == "pull") return Kind::pull;
    if (text == "sync") return Kind::sync;
    if (text == "link") return Kind::link;
    return std::nullopt;
}

QByteArray write(const Envelope& envelope) {
    JsonWriter writer;
    writer.beginObject();
    writer.key("version");
    writer.value(envelope.version);
    writer.key("name");
    writer.value(envelope.name);
    writer.key("bytes");
    writer.value(envelope.bytes);
    dateValue(writer, "recordedAt", envelope.recordedAt);
    writer.key("title");
    writer.value(envelope.title);
    writer.key("from");
    writer.value(envelope.from);
    if (envelope.kind) {
        writer.key("kind");
        writer.value(kindText(*envelope.kind));
    }
    if (envelope.since) dateValue(writer, "since", *envelope.since);
    optionalText(writer, "uuid", envelope.uuid);
    writer.endObject();
    return compact(writer.take());
}

QByteArray write(const Receipt& receipt) {
    JsonWriter writer;
    writer.beginObject();
    writer.key("accepted");
    writer.value(receipt.accepted);
    optionalText(writer, "reason", receipt.reason);
    writer.endObject();
    return compact(writer.take());
}

QByteArray write(const QList<Record>& records) {
    JsonWriter writer;
    writer.beginArray();
    for (const Record& record : records)
        writeRecord(writer, record);
    writer.endArray();
    return compact(writer.take());
}

QByteArray write(const Snapshot& snapshot) {
    JsonWriter writer(4096 + snapshot.records.size() * 2048);
    writer.beginObject();
    writer.key("records");
    writer.beginArray();
    for (const Record& record : snapshot.records)
        writeRecord(writer, record);
    writer.endArray();
    writer.key("graves");
    writer.beginArray();
    for (const Grave& grave : snapshot.graves)
        writeGrave(writer, grave);
    writer.endArray();
    if (snapshot.look) {
        writer.key("look");
        writer.beginObject();
        writer.key("theme");
        writer.value(snapshot.look->theme);
        dateValue(writer, "at", snapshot.look->at);
        writer.endObject();
    }
    optionalText(writer, "summaryKey", snapshot.summaryKey);
    writer.endObject();
    return compact(writer.take());
}

Envelope readEnvelope(const QByteArray& json) {
    return parsed(json, [](R::Element root) {
        const auto object = R::object(root);
        Envelope envelope;
        envelope.version = R::smallInteger(R::required(object, "version"), "version");
        envelope.name = R::string(R::required(object, "name"), "name");
        envelope.bytes = R::integer(R::required(object, "bytes"), "bytes");
        envelope.recordedAt = readDate(R::required(object, "recordedAt"), "recordedAt");
        envelope.title = R::string(R::required(object, "title"), "title");
        envelope.from = R::string(R::required(object, "from"), "from");
        if (const auto kind = R::optional(object, "kind")) {
            envelope.kind = kindFromText(R::utf8(*kind, "kind"));
            if (!envelope.kind)
                throw DecodingError(DecodingError::Kind::dataCorrupted, {QStringLiteral("kind")},
                                    QStringLiteral("Cannot initialize Kind from invalid String value"));
        }
        if (const auto since = R::optional(object, "since")) envelope.since = readDate(*since, "since");
        envelope.uuid = optionalString(object, "uuid");
        return envelope;
    });
}

Receipt readReceipt(const QByteArray& json) {
    return parsed(json, [](R::Element root) {
        const auto object = R::object(root);
        return Receipt{R::boolean(R::required(object, "accepted"), "accepted"),
                       optionalString(object, "reason")};
    });
}

QList<Record> readRecords(const QByteArray& json) {
    return parsed(json, [](R::Element root) {
        QList<Record> records;
        for (const auto element : R::array(root))
            records.append(readRecord(element));
        return records;
    });
}

Snapshot readSnapshot(const QByteArray& json) {
    return parsed(json, [](R::Element root) {
        const auto object = R::object(root);
        Snapshot snapshot;
        for (const auto element : R::array(R::required(object, "records"), "records"))
            snapshot.records.append(readRecord(element));
        for (const auto element : R::array(R::required(object, "graves"), "graves")) {
            const auto grave = R::object(element, "graves");
            snapshot.graves.append(
                {R::string(R::required(grave, "uuid"), "uuid"), readDate(R::required(grave, "at"), "at")});
        }
        if (const auto look = R::optional(object, "look")) {
            const auto fields = R::object(*look, "look");
            snapshot.look = Look{R::string(R::required(fields, "theme"), "theme"),
                                 readDate(R::required(fields, "at"), "at")};
        }
        snapshot.summaryKey = optionalString(object, "summaryKey");
        return snapshot;
    });
}

} // namespace sorvel::proto::SorvelLink

#include "Notices/NoticeFile.h"

#include "Library/JsonWriter.h"
#include "SorvelStorage/JsonCodec.h"
#include "SorvelStorage/SorvelStorage.h"
#include "SorvelStorage/StoreSalvage.h"

#include <QDir>

namespace sorvel::proto::NoticeFile {

namespace {

// An integer member, as the platform decoder reads one: no Boolean, no fraction.
std::optional<qint64> integerMember(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer()) return std::nullopt;
    if (it->is_number_unsigned() && it->get<std::uint64_t>() > std::uint64_t(INT64_MAX)) return std::nullopt;
    return it->get<qint64>();
}

std::optional<QString> textMember(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

// ISO 8601 with "Z" or an offset, whole seconds only.
std::optional<QDateTime> noticeDate(const QString& text) {
    if (text.contains(QLatin1Char('.')) || text.contains(QLatin1Char(','))) return std::nullopt;
    return json::parseIsoDate(text);
}

std::optional<Notice> noticeFrom(const nlohmann::json& object) {
    if (!object.is_object()) return std::nullopt;
    const auto id = integerMember(object, "id");
    const auto kindText = textMember(object, "kind");
    const auto title = textMember(object, "title");
    const auto detail = textMember(object, "detail");
    const auto dateText = textMember(object, "date");
    const auto unread = object.find("unread");
    const auto count = integerMember(object, "count");
    if (!id || !kindText || !title || !detail || !dateText || !count) return std::nullopt;
    if (unread == object.end() || !unread->is_boolean()) return std::nullopt;
    const auto kind = noticeKindFromRawValue(*kindText);
    const auto date = noticeDate(*dateText);
    if (!kind || !date) return std::nullopt;
    Notice notice{*id, *kind, *title, *detail, *date, unread->get<bool>(), *count, std::nullopt};
    if (const auto item = object.find("item"); item != object.end() && !item->is_null()) {
        const auto number = integerMember(object, "item");
        if (!number) return std::nullopt;
        notice.item = *number;
    }
    return notice;
}

} // namespace

QString path() {
    return QDir(storage::SorvelStorage::current().dataDirectory())
        .filePath(QStringLiteral("proto-notices.json"));
}

QByteArray encode(const QList<Notice>& notices) {
    JsonWriter writer;
    writer.beginArray();
    for (const Notice& notice : notices) {
        writer.beginObject();
        writer.key("id");
        writer.value(notice.id);
        writer.key("kind");
        writer.value(rawValue(notice.kind));
        writer.key("title");
        writer.value(notice.title);
        writer.key("detail");
        writer.value(notice.detail);
        writer.key("date");
        writer.date(notice.date);
        writer.key("unread");
        writer.value(notice.unread);
        writer.key("count");
        writer.value(notice.count);
        if (notice.item) {
            writer.key("item");
            writer.value(*notice.item);
        }
        writer.endObject();
    }
    writer.endArray();
    return writer.take();
}

std::optional<QList<Notice>> decode(const QByteArray& bytes) {
    const auto document = json::tryParse(bytes);
    if (!document || !document->is_array()) return std::nullopt;
    QList<Notice> notices;
    notices.reserve(qsizetype(document->size()));
    for (const auto& element : *document) {
        auto notice = noticeFrom(element);
        if (!notice) return std::nullopt;
        notices.append(std::move(*notice));
    }
    return notices;
}

Read read(const QByteArray& bytes) {
    // Written indented: each notice's "{" on a line of its own, two spaces in.
    StoreSalvage::Read entries = StoreSalvage::list(bytes, {"\n  {", 3});
    Read out{{}, entries.whole, entries.lost};
    for (const nlohmann::json& entry : entries.entries) {
        if (std::optional<Notice> notice = noticeFrom(entry)) {
            out.notices.append(std::move(*notice));
            continue;
        }
        out.whole = false;
        ++out.lost;
    }
    return out;
}

} // namespace sorvel::proto::NoticeFile

#include "Updates/UpdateWord.h"

#include <cstdint>
#include <nlohmann/json.hpp>

namespace sorvel::proto {
namespace {

// Not "json": the unit shares a batch with files that use the project's json namespace.
using Json = nlohmann::json;

// A whole number that fits 64 signed bits; fractions and exponents are not integers here.
bool integer(const Json& value) {
    if (!value.is_number_integer()) return false;
    return !value.is_number_unsigned() || value.get<std::uint64_t>() <= std::uint64_t(INT64_MAX);
}

// An optional text: absent or null is none, another type fails the whole document.
bool optionalText(const Json& object, const char* key, std::optional<QString>& into) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return true;
    if (!found->is_string()) return false;
    into = QString::fromStdString(found->get<std::string>());
    return true;
}

std::optional<UpdateNote> decodeNote(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    UpdateNote note;
    const auto build = value.find("build");
    const auto lines = value.find("lines");
    if (build == value.end() || !integer(*build) || lines == value.end() || !lines->is_array()) return std::nullopt;
    note.build = build->get<qint64>();
    if (!optionalText(value, "name", note.name) || !optionalText(value, "date", note.date)) return std::nullopt;
    for (const Json& line : *lines) {
        if (!line.is_string()) return std::nullopt;
        note.lines.append(QString::fromStdString(line.get<std::string>()));
    }
    return note;
}

} // namespace

std::optional<UpdateWord> UpdateWord::decode(const QByteArray& body) {
    if (body.size() > maxBody) return std::nullopt;
    const Json document = Json::parse(body.begin(), body.end(), nullptr, false);
    if (document.is_discarded() || !document.is_object()) return std::nullopt;
    const auto latest = document.find("latest");
    const auto minimum = document.find("minimum");
    if (latest == document.end() || !integer(*latest) || minimum == document.end() || !integer(*minimum))
        return std::nullopt;
    UpdateWord word;
    word.latest = latest->get<qint64>();
    word.minimum = minimum->get<qint64>();
    if (!optionalText(document, "latestName", word.latestName) || !optionalText(document, "download", word.download))
        return std::nullopt;
    if (const auto notes = document.find("notes"); notes != document.end() && !notes->is_null()) {
        if (!notes->is_array()) return std::nullopt;
        QList<UpdateNote> decoded;
        for (const Json& entry : *notes) {
            std::optional<UpdateNote> note = decodeNote(entry);
            if (!note) return std::nullopt;
            decoded.append(*note);
        }
        word.notes = decoded;
    }
    return word;
}

QByteArray UpdateWord::encode() const {
    Json document = {{"latest", latest}, {"minimum", minimum}};
    if (latestName) document["latestName"] = latestName->toStdString();
    if (download) document["download"] = download->toStdString();
    if (notes) {
        Json list = Json::array();
        for (const UpdateNote& note : *notes) {
            Json entry = {{"build", note.build}, {"lines", Json::array()}};
            if (note.name) entry["name"] = note.name->toStdString();
            if (note.date) entry["date"] = note.date->toStdString();
            for (const QString& line : note.lines) entry["lines"].push_back(line.toStdString());
            list.push_back(entry);
        }
        document["notes"] = list;
    }
    return QByteArray::fromStdString(document.dump());
}

// A blank name says nothing to a person: the build's number names it instead.
QString UpdateWord::name() const {
    if (latestName && !latestName->trimmed().isEmpty()) return *latestName;
    return QString::number(latest);
}

QString UpdateCheckFailure::trace() const {
    switch (which) {
    case Case::transport: return QStringLiteral("нет связи, URLError ") + QString::number(code);
    case Case::status: return QStringLiteral("ответ ") + QString::number(code);
    case Case::noAddress: return QStringLiteral("нет адреса");
    case Case::unreadable: return QStringLiteral("ответ не прочитан");
    }
    return {};
}

QString UpdateCheckFailure::kind() const {
    switch (which) {
    case Case::transport: return QStringLiteral("transport");
    case Case::status: return QStringLiteral("status");
    case Case::noAddress: return QStringLiteral("no_address");
    case Case::unreadable: return QStringLiteral("unreadable");
    }
    return {};
}

} // namespace sorvel::proto

// The voice prints' file, "proto-voices.json": its bytes and back, without the store, so the
// parsers' library holds it alone.

#include "SorvelStorage/JsonCodec.h"
#include "SorvelStorage/StoreSalvage.h"
#include "Voiceprints.h"

#include <QTimeZone>
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace sorvel::proto {
namespace {

// "updated" counts seconds from 2001-01-01 00:00:00 UTC.
const QDateTime printsReferenceDate(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);

} // namespace

bool Voiceprints::encodable(const Print& print) {
    // JSON has no NaN or infinity: the encoder would write null, and the next launch would
    // refuse the whole file.
    const auto finite = [](const std::optional<double>& value) { return !value || std::isfinite(*value); };
    return std::all_of(print.vector.begin(), print.vector.end(), [](float value) { return std::isfinite(value); }) &&
           finite(print.at) && finite(print.seconds);
}

std::optional<QByteArray> Voiceprints::encode(const std::vector<Print>& prints) {
    nlohmann::json list = nlohmann::json::array();
    for (const Print& print : prints) {
        if (!encodable(print)) return std::nullopt;
        nlohmann::json vector = nlohmann::json::array();
        for (float value : print.vector)
            vector.push_back(double(value));
        nlohmann::json object{{"name", print.name.toStdString()},
                              {"vector", std::move(vector)},
                              {"fromItem", print.fromItem},
                              {"updated", double(printsReferenceDate.msecsTo(print.updated)) / 1000}};
        if (print.person) object["person"] = json::uuidText(*print.person).toStdString();
        if (print.clip) object["clip"] = print.clip->toStdString();
        if (print.at) object["at"] = *print.at;
        if (print.seconds) object["seconds"] = *print.seconds;
        list.push_back(std::move(object));
    }
    return QByteArray::fromStdString(list.dump());
}

namespace {

// One entry of the file; throws on one that is no print.
Voiceprints::Print printFrom(const nlohmann::json& object) {
    const auto string = [](const nlohmann::json& object, const char* key) {
        const auto& value = object.at(key);
        if (!value.is_string()) throw std::runtime_error(key);
        return QString::fromStdString(value.get<std::string>());
    };
    const auto number = [](const nlohmann::json& object, const char* key) {
        const auto& value = object.at(key);
        if (!value.is_number()) throw std::runtime_error(key);
        return value.get<double>();
    };
    if (!object.is_object()) throw std::runtime_error("print");
    Voiceprints::Print print;
    print.name = string(object, "name");
    const auto& vector = object.at("vector");
    if (!vector.is_array()) throw std::runtime_error("vector");
    for (const auto& value : vector) {
        if (!value.is_number()) throw std::runtime_error("vector");
        print.vector.push_back(value.get<float>());
    }
    const auto& from = object.at("fromItem");
    if (!from.is_number_integer()) throw std::runtime_error("fromItem");
    print.fromItem = from.get<qint64>();
    print.updated = printsReferenceDate.addMSecs(qint64(std::llround(number(object, "updated") * 1000)));
    if (object.contains("person")) {
        const QString text = string(object, "person");
        const QUuid id = QUuid::fromString(text);
        if (id.isNull() || text.size() != 36) throw std::runtime_error("person");
        print.person = id;
    }
    if (object.contains("clip")) print.clip = string(object, "clip");
    if (object.contains("at")) print.at = number(object, "at");
    if (object.contains("seconds")) print.seconds = number(object, "seconds");
    return print;
}

// A print the model could not have made, or one the file cannot carry.
bool refusable(const Voiceprints::Print& print) {
    return print.vector.size() != std::size_t(VoiceEmbedder::dimension) || !Voiceprints::encodable(print);
}

// Written compact with sorted keys: a print begins with "at", "clip" or "fromItem".
bool beginsPrint(std::string_view bytes, std::size_t at) {
    const std::string_view head = bytes.substr(at, 12);
    return head.starts_with(R"({"at":)") || head.starts_with(R"({"clip":)") || head.starts_with(R"({"fromItem":)");
}

} // namespace

std::vector<Voiceprints::Print> Voiceprints::decode(const QByteArray& bytes, std::size_t* refused) {
    if (refused) *refused = 0;
    const nlohmann::json document = json::parse(bytes);
    if (!document.is_array()) throw std::runtime_error("prints");
    std::vector<Print> prints;
    for (const auto& object : document) {
        Print print = printFrom(object);
        if (refusable(print)) {
            if (refused) ++*refused;
            continue;
        }
        prints.push_back(std::move(print));
    }
    return prints;
}

Voiceprints::FileRead Voiceprints::read(const QByteArray& bytes) {
    StoreSalvage::Read entries = StoreSalvage::list(bytes, {",{", 1, &beginsPrint});
    FileRead out{{}, entries.whole, entries.lost, 0};
    for (const nlohmann::json& entry : entries.entries) {
        try {
            Print print = printFrom(entry);
            if (refusable(print)) ++out.refused;
            else out.prints.push_back(std::move(print));
        } catch (const std::exception&) {
            out.whole = false;
            ++out.lost;
        }
    }
    return out;
}

} // namespace sorvel::proto

// The summary edits' file, "proto-summary-edits.json": its bytes and back, without the editor's
// library, so the parsers' library holds it alone.

#include "SorvelProto/Summary/SummaryEdits.h"

#include "SorvelStorage/JsonCodec.h"

#include <QByteArray>
#include <nlohmann/json.hpp>

namespace sorvel::proto {
namespace {

// An optional sign, then digits only, within the signed 64-bit range.
std::optional<qint64> recordID(const std::string& name) {
    // Leading or trailing blanks are refused here because toLongLong would accept them. "+7" and
    // "7" both give 7, so two names in one file can mean the same record.
    std::size_t at = 0;
    if (at < name.size() && (name[at] == '+' || name[at] == '-')) ++at;
    // An empty name, or a sign with no digits after it, is no id.
    if (at == name.size()) return std::nullopt;
    for (std::size_t i = at; i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9') return std::nullopt;
    bool ok = false;
    // Digits alone don't prove the number fits: "9223372036854775808" is one past the largest
    // qint64, so ok turns false and the member is skipped.
    const qint64 id = QByteArray::fromStdString(name).toLongLong(&ok);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

} // namespace

QByteArray SummaryEdits::encode(const Edits& edits) {
    nlohmann::json members = nlohmann::json::object();
    for (const auto& [item, edit] : edits) {
        nlohmann::json entry = {{"count", edit.count}, {"text", edit.text.toStdString()}};
        // A missing machine text leaves the key out, while an empty one is written as "", so
        // decode can tell the two apart.
        if (edit.machine) entry["machine"] = edit.machine->toStdString();
        members[std::to_string(item)] = std::move(entry);
    }
    const nlohmann::json document = {{"edits", std::move(members)}};
    return QByteArray::fromStdString(document.dump(2, ' ', false, nlohmann::json::error_handler_t::strict));
}

std::optional<SummaryEdits::Edits> SummaryEdits::decode(const QByteArray& bytes) {
    try {
        const nlohmann::json document = sorvel::json::parse(bytes);
        // A document without "edits", or one that is no object, throws here and ends as nothing in
        // the handler below.
        const nlohmann::json& members = document.at("edits");
        if (!members.is_object()) return std::nullopt;
        Edits edits;
        for (const auto& [name, entry] : members.items()) {
            const nlohmann::json& text = entry.at("text");
            const nlohmann::json& count = entry.at("count");
            if (!text.is_string() || !count.is_number_integer()) return std::nullopt;
            Edit edit{QString::fromStdString(text.get<std::string>()), count.get<qint64>(), std::nullopt};
            if (const auto machine = entry.find("machine"); machine != entry.end() && !machine->is_null()) {
                if (!machine->is_string()) return std::nullopt;
                edit.machine = QString::fromStdString(machine->get<std::string>());
            }
            // The name is checked last, so a malformed entry fails the whole file even under a
            // name that would be skipped.
            if (const auto id = recordID(name)) edits.insert_or_assign(*id, std::move(edit));
        }
        return edits;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

} // namespace sorvel::proto

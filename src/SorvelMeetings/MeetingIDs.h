#pragma once

#include "SorvelStorage/DecodingError.h"

#include <QHashFunctions>
#include <QString>
#include <nlohmann/json.hpp>

namespace sorvel::meetings {

// A server identifier: its text exactly as the server issued it, a bare string in JSON. The tag
// keeps a meeting's id and an import's id apart.
template <typename Tag>
struct MeetingIdentifier {
    QString rawValue;

    MeetingIdentifier() = default;
    explicit MeetingIdentifier(QString rawValue)
        : rawValue(std::move(rawValue)) {}

    friend bool operator==(const MeetingIdentifier&, const MeetingIdentifier&) = default;
    friend size_t qHash(const MeetingIdentifier& id, size_t seed = 0) { return qHash(id.rawValue, seed); }
};

template <typename Tag>
void to_json(nlohmann::json& json, const MeetingIdentifier<Tag>& id) {
    json = id.rawValue.toStdString();
}

template <typename Tag>
void from_json(const nlohmann::json& json, MeetingIdentifier<Tag>& id) {
    if (!json.is_string())
        throw DecodingError(DecodingError::Kind::typeMismatch, {},
                            QStringLiteral("Expected to decode String but found %1 instead.")
                                .arg(QString::fromUtf8(json.type_name())));
    id.rawValue = QString::fromStdString(json.get<std::string>());
}

struct MeetingIDTag;
struct MeetingImportIDTag;

// A meeting on the server.
using MeetingID = MeetingIdentifier<MeetingIDTag>;
// One import of a meeting's material; the follow-up steps address it.
using MeetingImportID = MeetingIdentifier<MeetingImportIDTag>;

} // namespace sorvel::meetings

template <typename Tag>
struct std::hash<sorvel::meetings::MeetingIdentifier<Tag>> {
    size_t operator()(const sorvel::meetings::MeetingIdentifier<Tag>& id) const { return qHash(id.rawValue); }
};

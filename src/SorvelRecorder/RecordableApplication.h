#pragma once

#include <QString>
#include <nlohmann/json_fwd.hpp>

namespace sorvel::recorder {

// An application offered as a recording source; its identity is bundleIdentifier (the Flatpak or
// desktop id, else the program's binary name).
struct RecordableApplication {
    QString bundleIdentifier;
    QString name;
    bool usesAudio = false;
    // The client's application.icon_name, for the icon theme; empty when it names none. A picture
    // only: it takes no part in equality.
    QString iconName = {};

    [[nodiscard]] const QString& id() const { return bundleIdentifier; }
    bool operator==(const RecordableApplication& other) const {
        return bundleIdentifier == other.bundleIdentifier && name == other.name &&
               usesAudio == other.usesAudio;
    }
};

void to_json(nlohmann::json& json, const RecordableApplication& application);
void from_json(const nlohmann::json& json, RecordableApplication& application);

} // namespace sorvel::recorder

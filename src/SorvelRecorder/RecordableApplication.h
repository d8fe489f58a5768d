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

    [[nodiscard]] const QString& id() const { return bundleIdentifier; }
    bool operator==(const RecordableApplication&) const = default;
};

void to_json(nlohmann::json& json, const RecordableApplication& application);
void from_json(const nlohmann::json& json, RecordableApplication& application);

} // namespace sorvel::recorder

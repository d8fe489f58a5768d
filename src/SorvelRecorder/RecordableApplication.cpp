/*
 * Maps an application to a JSON object and back, using the three fields that equality compares.
 */
#include "RecordableApplication.h"

#include "SorvelStorage/JsonCodec.h"

namespace sorvel::recorder {

void to_json(nlohmann::json& json, const RecordableApplication& application) {
    json = {{"bundleIdentifier", application.bundleIdentifier},
            {"name", application.name},
            {"usesAudio", application.usesAudio}};
}

// Leaves iconName as the target had it, since to_json does not write it.
void from_json(const nlohmann::json& json, RecordableApplication& application) {
    application.bundleIdentifier = json::field<QString>(json, "bundleIdentifier");
    application.name = json::field<QString>(json, "name");
    application.usesAudio = json::field<bool>(json, "usesAudio");
}

} // namespace sorvel::recorder

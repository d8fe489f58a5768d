/*
 * Builds the manifest as a JSON tree and serialises it to compact UTF-8 without opening the listed
 * files: sizes and hashes are passed on as the caller gives them.
 */
#include "MirrorManifest.h"

#include <nlohmann/json.hpp>

namespace sorvel::doubles::MirrorManifest {

QByteArray make(const QString& model, const std::map<QString, std::vector<File>>& platforms,
                const std::optional<QString>& baseUrl, const QString& status, int schemaVersion) {
    nlohmann::json document{{"schema", schemaVersion}, {"model", model.toStdString()}, {"version", "1"}};
    if (baseUrl) document["baseUrl"] = baseUrl->toStdString();
    // Started as an object so that a call with no platforms still gives {} and not null.
    nlohmann::json entries = nlohmann::json::object();
    for (const auto& [key, files] : platforms) {
        nlohmann::json list = nlohmann::json::array();
        for (const File& f : files)
            list.push_back({{"role", f.role.toStdString()},
                            {"url", f.url.toStdString()},
                            {"sha256", f.sha256.toStdString()},
                            {"size", f.size},
                            {"kind", f.kind.toStdString()}});
        // The one status given to the call is written to every platform alike.
        entries[key.toStdString()] = {{"status", status.toStdString()}, {"files", list}};
    }
    document["platforms"] = entries;
    return QByteArray::fromStdString(document.dump());
}

} // namespace sorvel::doubles::MirrorManifest

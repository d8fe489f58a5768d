#pragma once

#include <QByteArray>
#include <QString>
#include <map>
#include <optional>
#include <vector>

namespace sorvel::doubles {

// A model mirror's manifest.json: per platform key ("linux-x64"), the files to fetch.
namespace MirrorManifest {

struct File {
    QString role;
    QString url;
    QString sha256;
    qint64 size;
    QString kind;
};

inline constexpr int schema = 2;

QByteArray make(const QString& model, const std::map<QString, std::vector<File>>& platforms,
                const std::optional<QString>& baseUrl = std::nullopt, const QString& status = "ready",
                int schemaVersion = schema);

} // namespace MirrorManifest
} // namespace sorvel::doubles

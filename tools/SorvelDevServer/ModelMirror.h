#pragma once

#include "ServerDoubles/HttpMessages.h"

#include <QString>
#include <map>
#include <optional>

namespace sorvel::devserver {

using doubles::HttpRequest;
using doubles::HttpResponse;

// The model mirror below "/models/v2/": for each model the application downloads, a manifest
// for "linux-x64" and its archives, built at start from model folders (the committed test models,
// or real ones) into the data folder and served from disk. An archive is rebuilt only when its
// sources changed.
class ModelMirror {
public:
    static constexpr const char* prefix = "/models/v2/";

    // fixtures: the test models' folder; models: a folder of real ones, taken before the fixtures.
    ModelMirror(QString dataDirectory, QString fixturesDirectory, std::optional<QString> modelsDirectory);

    // Builds the archives; std::runtime_error saying what is missing or unreadable.
    void build(const QString& serverBase);
    // The mirror models published, with where their files came from.
    [[nodiscard]] QStringList describe() const;

    [[nodiscard]] std::optional<HttpResponse> answer(const HttpRequest& request) const;

private:
    struct Archive {
        QString role;
        QString path;
        QString sha256;
        qint64 size = 0;
    };
    struct Published {
        QByteArray manifest;
        std::vector<Archive> archives;
        QString source;
    };

    std::vector<Archive> buildWhisper(const QString& folder);

    QString m_dataDirectory;
    QString m_fixturesDirectory;
    std::optional<QString> m_modelsDirectory;
    // By mirror model name.
    std::map<QString, Published> m_published;
};

} // namespace sorvel::devserver

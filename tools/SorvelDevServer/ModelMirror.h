#pragma once

#include "ServerDoubles/HttpMessages.h"
#include "ServerDoubles/ZipArchive.h"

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
    // The speaker models' mirror names: diarization (segmentation and embedding) and voice prints.
    static constexpr const char* diarizationModel = "diarization-pyannote";
    static constexpr const char* voiceModel = "campplus-coreml";
    // The read-aloud voice's mirror name.
    static constexpr const char* speechModel = "speech-qwen3-tts";
    static constexpr const char* dictationModel = "parakeet-tdt-0.6b-v3";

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

    using ArchivePart = std::pair<QString, std::vector<doubles::ZipEntry>>;

    // Each part's archive, named by its role, in the mirror folder of that name.
    std::vector<Archive> buildArchives(const QString& folderName, const std::vector<ArchivePart>& parts);
    std::vector<Archive> buildWhisper(const QString& folder);
    void buildSpeakers(const QString& serverBase);
    void buildVoice(const QString& serverBase);
    void buildParakeet(const QString& serverBase);
    void publish(const QString& name, const std::vector<Archive>& archives, const QString& source,
                 const QString& serverBase);
    static bool isSpeakerFolder(const QString& folder);

    QString m_dataDirectory;
    QString m_fixturesDirectory;
    std::optional<QString> m_modelsDirectory;
    // By mirror model name.
    std::map<QString, Published> m_published;
};

} // namespace sorvel::devserver

#pragma once

#include <QSet>
#include <QString>
#include <QUrl>
#include <optional>

namespace sorvel::whisper {

// Which Whisper model is used and where its files live.
struct WhisperRuntimeConfiguration {
    static constexpr const char* turboModel = "large-v3-v20240930_turbo";
    static constexpr const char* m1Model = "large-v3-v20240930_626MB";
    static constexpr const char* approvedTokenizerRepository = "openai/whisper-large-v3";
    static constexpr const char* manifestOverrideKey = "sorvel.whisper.manifest";

    QString model;
    QString modelStorageRootPath;
    QString modelDirectoryPath;
    QString tokenizerDirectoryPath;
    QUrl mirrorManifestURL;
    std::optional<QString> languageCode;
    bool prewarmModel = false;

    // Missing folders and the manifest address take their defaults.
    WhisperRuntimeConfiguration(QString model, QString modelStorageRootPath, bool prewarmModel,
                                std::optional<QString> modelDirectoryPath = std::nullopt,
                                std::optional<QString> tokenizerDirectoryPath = std::nullopt,
                                std::optional<QUrl> mirrorManifestURL = std::nullopt,
                                std::optional<QString> languageCode = std::nullopt);

    static const QSet<QString>& approvedModels();
    // Computed once per process.
    static const QString& approvedDefaultModel();
    static QString approvedModel(const QString& device);
    static QString mirrorModelName(const QString& model);
    static QString defaultMirrorModelName() { return mirrorModelName(approvedDefaultModel()); }

    // $XDG_DATA_HOME/Sorvel/WhisperModels, shared by both flavours.
    static QString defaultModelStorageRootPath();
    static QString defaultModelDirectoryPath(const QString& model, const QString& storageRootPath);
    static QString defaultTokenizerDirectoryPath(const QString& storageRootPath);
    // The defaults override when usable (read at every call), else the mirror's address.
    static QUrl defaultMirrorManifestURL(const QString& model);
    static WhisperRuntimeConfiguration approvedBatch(bool prewarmModel);

    // The code the engine is loaded with: Russian when none is set, empty to detect it.
    [[nodiscard]] QString engineLanguage() const { return languageCode.value_or(QStringLiteral("ru")); }
    [[nodiscard]] bool usesApprovedModel() const { return approvedModels().contains(model); }
    [[nodiscard]] QString mirrorModelName() const { return mirrorModelName(model); }

    friend bool operator==(const WhisperRuntimeConfiguration&, const WhisperRuntimeConfiguration&) = default;
};

} // namespace sorvel::whisper

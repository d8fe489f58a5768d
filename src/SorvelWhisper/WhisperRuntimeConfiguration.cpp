/*
 * Works out where a Whisper model, its tokenizer and its download manifest live. The constructor
 * takes a model name and a storage root and derives each location the caller left out from those
 * two. The approved setup picks the model from the device name and uses the shared storage root,
 * so everything that builds its paths through these functions agrees on the layout.
 */
#include "WhisperRuntimeConfiguration.h"

#include "SorvelModelMirror/ModelMirrorAddress.h"
#include "SorvelStorage/SorvelStorage.h"
#include "SorvelStorage/UserDefaults.h"
#include "WhisperModelChoice.h"

namespace sorvel::whisper {

// The name and root parameters are moved into members first, so the body has to read the members;
// the parameters are left unspecified by then.
WhisperRuntimeConfiguration::WhisperRuntimeConfiguration(QString model_, QString root, bool prewarm,
                                                         std::optional<QString> modelDirectory,
                                                         std::optional<QString> tokenizerDirectory,
                                                         std::optional<QUrl> manifest,
                                                         std::optional<QString> language)
    : model(std::move(model_))
    , modelStorageRootPath(std::move(root))
    , languageCode(std::move(language))
    , prewarmModel(prewarm) {
    modelDirectoryPath = modelDirectory.value_or(defaultModelDirectoryPath(model, modelStorageRootPath));
    tokenizerDirectoryPath = tokenizerDirectory.value_or(defaultTokenizerDirectoryPath(modelStorageRootPath));
    // The argument of value_or is evaluated in any case, so the user defaults are read even when a
    // manifest address was passed in.
    mirrorManifestURL = manifest.value_or(defaultMirrorManifestURL(model));
}

const QSet<QString>& WhisperRuntimeConfiguration::approvedModels() {
    static const QSet<QString> models{QLatin1String(turboModel), QLatin1String(m1Model)};
    return models;
}

const QString& WhisperRuntimeConfiguration::approvedDefaultModel() {
    // The device is asked on the first call only; later calls return a reference to the same
    // string.
    static const QString model = approvedModel(WhisperModelChoice::deviceName());
    return model;
}

QString WhisperRuntimeConfiguration::approvedModel(const QString& device) {
    return WhisperModelChoice::model(device);
}

QString WhisperRuntimeConfiguration::mirrorModelName(const QString& model) {
    // Every name other than m1Model, approved or not, maps to the turbo folder of the mirror.
    return model == QLatin1String(m1Model) ? QStringLiteral("whisper-large-v3-v20240930-626mb")
                                           : QStringLiteral("whisper-large-v3-turbo");
}

QString WhisperRuntimeConfiguration::defaultModelStorageRootPath() {
    return storage::SorvelStorage::sharedDirectory() + QStringLiteral("/WhisperModels");
}

QString WhisperRuntimeConfiguration::defaultModelDirectoryPath(const QString& model, const QString& root) {
    // For root "/r" and turboModel this gives "/r/large-v3-v20240930_turbo". The installer puts a
    // link here and keeps the real folder deeper under the root.
    return root + QLatin1Char('/') + model;
}

QString WhisperRuntimeConfiguration::defaultTokenizerDirectoryPath(const QString& root) {
    return root + QStringLiteral("/models/openai/whisper-large-v3");
}

QUrl WhisperRuntimeConfiguration::defaultMirrorManifestURL(const QString& model) {
    const auto defaults = UserDefaults::standard();
    if (auto url =
            mirror::ModelMirrorAddress::acceptedOverride(defaults->value(QLatin1String(manifestOverrideKey))))
        return *url;
    // For m1Model the address is the mirror base followed by
    // "/whisper-large-v3-v20240930-626mb/manifest.json".
    return QUrl(QLatin1String(mirror::ModelMirrorAddress::base) + QLatin1Char('/') + mirrorModelName(model) +
                QStringLiteral("/manifest.json"));
}

WhisperRuntimeConfiguration WhisperRuntimeConfiguration::approvedBatch(bool prewarmModel) {
    return WhisperRuntimeConfiguration(approvedDefaultModel(), defaultModelStorageRootPath(), prewarmModel);
}

} // namespace sorvel::whisper

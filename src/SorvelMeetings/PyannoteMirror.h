#pragma once

#include "PyannoteMirrorError.h"
#include "SorvelModelMirror/ModelMirrorDownloader.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>
#include <stop_token>

namespace sorvel::meetings::PyannoteMirror {

inline constexpr const char* model = "diarization-pyannote";
inline constexpr const char* manifestOverrideKey = "sorvel.meetings.pyannote.manifest";
// Below the shared folder, as the engine's model repository: engine, "models", publisher, name.
inline constexpr const char* engineFolder = "sherpa-onnx";
inline constexpr const char* publisherFolder = "sorvel";
inline constexpr const char* repositoryFolder = "diarization-pyannote";

// One model of the diarization engine as the install folder holds it.
struct ModelInfo {
    QString description;
    QStringList artifacts;

    // The model's own folder under the install folder: the engine reads both files from one.
    [[nodiscard]] QString folder(const QString& root) const { return root; }
};

const ModelInfo& segmenterModelInfo();
const ModelInfo& embedderModelInfo();

// The shared folder, then "sherpa-onnx/models/sorvel/diarization-pyannote", whatever the
// flavour; nothing when there is no absolute data folder. Nothing is created.
std::optional<QString> installURL();

// The first missing artefact ("segmentation/segmentation.onnx" or "embedding/embedding.onnx"),
// or nothing when both are there.
std::optional<QString> missingArtifact(const QString& root);

// Fetches the models from the mirror ("model" role, this build's platform) and swaps them in
// for whatever the install folder holds; returns the install folder. Throws only MirrorError
// (a stop while waiting for another install's lock ends it as transfer).
QCoro::Task<QString> install(std::optional<QString> root, mirror::ModelMirrorDownloader downloader,
                             mirror::ModelMirrorProgress progress, std::stop_token stop = {});

} // namespace sorvel::meetings::PyannoteMirror

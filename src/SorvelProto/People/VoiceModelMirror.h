#pragma once

#include "SorvelModelMirror/ModelMirrorDownloader.h"
#include "VoiceModelMirrorError.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>
#include <stop_token>

namespace sorvel::proto::VoiceModelMirror {

inline constexpr const char* model = "campplus-coreml";
inline constexpr const char* manifestOverrideKey = "sorvel.proto.campplus.manifest";

// "Models/campplus-coreml" in the folder both flavours share.
QString installFolder();

// The first file of a complete model missing from the folder ("embedding.onnx": sherpa-onnx
// computes the features itself, so the model is the one file), or nothing. Existence only.
std::optional<QString> missingFile(const QString& folder);

// Fetches the model ("model" role, this build's platform) and swaps it in for whatever the
// folder holds. Throws MirrorError (incomplete, mirror, notReady); any other failure of the
// transfer passes through unchanged.
QCoro::Task<> install(QString root, mirror::ModelMirrorDownloader downloader,
                      mirror::ModelMirrorProgress progress, std::stop_token stop = {});

} // namespace sorvel::proto::VoiceModelMirror

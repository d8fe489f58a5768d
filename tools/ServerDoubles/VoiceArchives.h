#pragma once

#include "ZipArchive.h"

namespace sorvel::doubles {

// The two archives the mirror publishes for the read-aloud voice (a sherpa-onnx Piper voice):
// "model" (one top folder holding model.onnx and tokens.txt) and "tokenizer" (the top folder
// espeak-ng-data), as the application's installer unpacks them.
namespace VoiceArchives {

std::vector<ZipEntry> modelEntries(const QString& folder);
// Every file below the folder's espeak-ng-data/.
std::vector<ZipEntry> tokenizerEntries(const QString& folder);
// Whether the folder holds a voice: model.onnx, tokens.txt and espeak-ng-data/.
bool isVoiceFolder(const QString& folder);

} // namespace VoiceArchives
} // namespace sorvel::doubles

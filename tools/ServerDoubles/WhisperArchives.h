#pragma once

#include "ZipArchive.h"

namespace sorvel::doubles {

// The two archives the mirror publishes for a Whisper model: "model" (one top folder holding the
// sherpa-onnx files) and "tokenizer" (tokenizer.json), as the application's installer unpacks them.
namespace WhisperArchives {

inline constexpr const char* defaultTopFolder = "openai_whisper-fixture";

// The engine's files found in the folders, in order, under the top folder: fp32 and int8
// weights (an external-weights file beside its graph), and the tokens table.
std::vector<ZipEntry> modelEntries(const QStringList& folders, const QString& topFolder = defaultTopFolder);
// tokenizer.json of the folder, at the archive's root.
std::vector<ZipEntry> tokenizerEntries(const QString& folder);
// Whether the folder holds what a model archive needs (a graph pair and the tokens table).
bool isModelFolder(const QString& folder);

} // namespace WhisperArchives
} // namespace sorvel::doubles

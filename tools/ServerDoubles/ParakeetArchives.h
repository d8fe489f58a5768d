#pragma once

#include "ZipArchive.h"

namespace sorvel::doubles {

// The archive the mirror publishes for the dictation model (role "model"): one top folder holding
// encoder.onnx, decoder.onnx, joiner.onnx, tokens.txt and, last, config.json.
namespace ParakeetArchives {

std::vector<ZipEntry> modelEntries(const QString& folder);
bool isParakeetFolder(const QString& folder);

} // namespace ParakeetArchives
} // namespace sorvel::doubles

#pragma once

#include "WhisperError.h"
#include "WhisperRuntimeConfiguration.h"

#include <optional>

namespace sorvel::whisper {

// Judges model and tokenizer folders. A model folder holds the sherpa-onnx Whisper files: an
// encoder ONNX, a decoder ONNX and a tokens table ("encoder.onnx" or "encoder.<variant>.onnx", such
// as the int8 "encoder.int8.onnx", ...).
namespace WhisperRuntimeVerifier {

inline constexpr const char* installMarkerName = ".whisper-runtime-installing";

struct ModelFiles {
    QString encoder;
    QString decoder;
    QString tokens;
    // The decoder's step form of the same precision and the weightless stand-in the engine holds
    // in its place; empty unless the folder has both.
    QString steps;
    QString calls;
};

std::optional<WhisperError> validateModelDirectory(const QString& path,
                                                   const WhisperRuntimeConfiguration& configuration);
std::optional<WhisperError> validateTokenizerDirectory(const QString& path,
                                                       const WhisperRuntimeConfiguration& configuration);
// The install marker, then the model folder, then the configured tokenizer folder.
std::optional<WhisperError> validateRuntime(const QString& modelDirectoryPath,
                                            const WhisperRuntimeConfiguration& configuration);
// The usable folder at or below root (depth first, hidden entries skipped); modelVerificationFailed
// otherwise.
QString findModelDirectory(const QString& root, const WhisperRuntimeConfiguration& configuration);
QString findTokenizerDirectory(const QString& root, const WhisperRuntimeConfiguration& configuration);

// The files the engine loads from a valid model folder: "encoder.int8.onnx" and "decoder.int8.onnx"
// before the plain names, plain names before other variants; "decoder-steps.int8.onnx" beside
// "decoder.int8.onnx", "decoder-steps.onnx" beside "decoder.onnx", with "decoder-calls.onnx".
ModelFiles modelFiles(const QString& modelDirectoryPath);
bool installMarkerExists(const WhisperRuntimeConfiguration& configuration);

} // namespace WhisperRuntimeVerifier
} // namespace sorvel::whisper

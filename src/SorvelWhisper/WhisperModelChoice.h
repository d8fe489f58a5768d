#pragma once

#include <QString>
#include <QStringList>

namespace sorvel::whisper::WhisperModelChoice {

// The meeting model for a device. The recognizer here (sherpa-onnx) has no model-support
// table, so every device lists no variant and gets the turbo model.
QString model(const QString& device);
// The same choice for a given list of supported variants.
QString model(const QStringList& supportedVariants);
// The computer's hardware model name (DMI product name), or "linux-x64" when unknown.
QString deviceName();

} // namespace sorvel::whisper::WhisperModelChoice

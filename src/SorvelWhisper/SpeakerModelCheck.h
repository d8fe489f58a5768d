#pragma once

#include "SpeakerEngineRefusal.h"

#include <QString>
#include <optional>

namespace sorvel::whisper {

// The checks a speaker model file passes before sherpa-onnx 1.13.4 sees it, after the engine's
// own reading of the metadata (offline-speaker-segmentation-pyannote-model.cc,
// speaker-embedding-extractor-model.cc): the file is there, covered by the install's record of
// verified digests, an ONNX model, and carries every key the engine reads with a value it can
// use. Each names the first problem, as the error the engine wrapper throws.
namespace SpeakerModelCheck {

// A pyannote powerset segmentation model: sample_rate (16000), window_size, receptive_field_size,
// receptive_field_shift, num_speakers, powerset_max_classes (1 or 2) and num_classes agreeing
// with the powerset of that many speakers.
std::optional<ForeignError> segmentation(const QString& folder, const QString& fileName);

// A wespeaker or 3D-Speaker embedding model: output_dim (the given dimension when one is
// asked), sample_rate (16000), normalize_samples (0 or 1), language, framework, and no feature
// normalisation but "global-mean".
std::optional<ForeignError> embedding(const QString& folder, const QString& fileName,
                                      std::optional<int> dimension);

} // namespace SpeakerModelCheck
} // namespace sorvel::whisper

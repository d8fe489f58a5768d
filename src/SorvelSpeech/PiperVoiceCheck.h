#pragma once

#include "SpeechEngineError.h"
#include "TTSMirror.h"

#include <optional>

namespace sorvel::speech {

// What a Piper voice passes before sherpa-onnx 1.13.4 sees it, since the engine ends the process on
// what it cannot read (offline-tts-vits-model.cc, piper-phonemize-lexicon.cc and its espeak-ng):
// the files are there; model.onnx is an ONNX model carrying sample_rate, n_speakers, language and
// a comment naming piper, and an espeak-ng voice; tokens.txt has one symbol and id a line, no
// symbol twice, and the padding, start and end marks; espeak-ng-data has the phoneme tables of
// the data version the engine's espeak-ng reads, and the voice with its dictionary.
namespace PiperVoiceCheck {

// The phondata version and sample rate the engine's espeak-ng accepts (1.48.01, 22050 Hz).
inline constexpr quint32 espeakDataVersion = 0x014801;
inline constexpr quint32 espeakDataRate = 22050;

// The first problem: modelNotFound for a missing file, invalidConfiguration for the rest.
std::optional<SpeechEngineError> check(const PiperVoiceConfig& config);

} // namespace PiperVoiceCheck
} // namespace sorvel::speech

#pragma once

#include <QString>
#include <functional>

namespace sorvel::speech {

// A loaded text-to-speech engine as the synthesizer drives it: one text at a time, on the
// synthesizer's own thread.
class SpeechVoice {
public:
    // Handed each new chunk of mono float samples as the engine makes it; false stops the text.
    using Chunk = std::function<bool(const float* samples, int count)>;

    virtual ~SpeechVoice() = default;
    [[nodiscard]] virtual int sampleRate() const = 0;
    // Generates the text, which must hold something to say; returns the seconds of audio made.
    // Throws SpeechEngineError.
    virtual double generate(const QString& text, int speaker, const Chunk& chunk) = 0;
};

} // namespace sorvel::speech

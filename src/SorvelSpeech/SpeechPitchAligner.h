#pragma once

#include <memory>
#include <vector>

namespace soundtouch {
class SoundTouch;
}

namespace sorvel::speech {

// Shifts the pitch of generated speech by SoundTouch, its speed unchanged, and keeps the output in
// step with the input: pushing returns only what lies more than latencyFrames behind the input
// (SoundTouch's own start-up latency plus one block), and the flush returns the rest, so that in
// all exactly as many frames come out as went in. SoundTouch starts its output at the input's
// first frame, so nothing is dropped from the front. One per read-aloud; throws SpeechError
// (synthesisFailed). Not for concurrent use.
class SpeechPitchAligner {
public:
    static constexpr int block = 4096;

    SpeechPitchAligner(double sampleRate, float cents);
    ~SpeechPitchAligner();
    SpeechPitchAligner(const SpeechPitchAligner&) = delete;
    SpeechPitchAligner& operator=(const SpeechPitchAligner&) = delete;

    std::vector<float> push(const std::vector<float>& samples);
    // Called once after the last push.
    std::vector<float> flush();
    void shutdown();

    [[nodiscard]] long long latencyFrames() const { return m_latencyFrames; }
    [[nodiscard]] long long pushed() const { return m_pushed; }
    [[nodiscard]] long long produced() const { return m_produced; }

private:
    std::vector<float> render(long long frames);

    std::unique_ptr<soundtouch::SoundTouch> m_unit;
    std::vector<float> m_buffer;
    long long m_pushed = 0;
    long long m_produced = 0;
    long long m_latencyFrames = 0;
};

} // namespace sorvel::speech

/*
 * Feeds mono samples to SoundTouch and decides how many shifted frames to take back. Two running
 * counters, frames pushed and frames produced, drive this: push asks for their difference less the
 * latency, flush asks for the whole difference. Both go through render, which advances the
 * produced count.
 */
#include "SpeechPitchAligner.h"

#include "SpeechError.h"

#include <soundtouch/SoundTouch.h>

#include <algorithm>
#include <cmath>

namespace sorvel::speech {

SpeechPitchAligner::SpeechPitchAligner(double sampleRate, float cents) {
    // NaN compares false against both limits, so isfinite has to catch it. The checks come before
    // the conversion to unsigned, which needs a value in range.
    if (!std::isfinite(sampleRate) || sampleRate < 1000 || sampleRate > 384000 || !std::isfinite(cents))
        throw SpeechError::synthesisFailed(QStringLiteral("Не удалось настроить обработку звука."));
    try {
        m_unit = std::make_unique<soundtouch::SoundTouch>();
        m_unit->setSampleRate(unsigned(sampleRate));
        m_unit->setChannels(1);
        m_unit->setRate(1.0);
        m_unit->setTempo(1.0);
        // A semitone is 100 cents, so -150 cents becomes -1.5.
        m_unit->setPitchSemiTones(double(cents) / 100.0);
        m_buffer.resize(block);
    } catch (const std::exception&) {
        throw SpeechError::synthesisFailed(QStringLiteral("Не удалось запустить обработку звука."));
    }
    m_latencyFrames = m_unit->getSetting(SETTING_INITIAL_LATENCY) + block;
}

SpeechPitchAligner::~SpeechPitchAligner() = default;

std::vector<float> SpeechPitchAligner::push(const std::vector<float>& samples) {
    if (samples.empty()) return {};
    try {
        m_unit->putSamples(samples.data(), unsigned(samples.size()));
    } catch (const std::exception&) {
        throw SpeechError::synthesisFailed(QStringLiteral("Обработка звука прервалась."));
    }
    // Counted only once SoundTouch has taken the samples, so a throw leaves the count unchanged.
    m_pushed += (long long)samples.size();
    // Negative until the input exceeds the latency, and render then returns nothing. With a
    // latency of 5000, pushing 6000 frames first asks for 1000.
    return render(m_pushed - m_produced - m_latencyFrames);
}

std::vector<float> SpeechPitchAligner::flush() {
    try {
        m_unit->flush();
    } catch (const std::exception&) {
        throw SpeechError::synthesisFailed(QStringLiteral("Обработка звука прервалась."));
    }
    std::vector<float> tail = render(m_pushed - m_produced);
    // SoundTouch pads its flush with silence to a whole block; what lies past the input goes.
    m_unit->clear();
    return tail;
}

void SpeechPitchAligner::shutdown() {
    if (m_unit) m_unit->clear();
}

std::vector<float> SpeechPitchAligner::render(long long frames) {
    std::vector<float> out;
    if (frames < 1) return out;
    out.reserve(size_t(frames));
    while (frames > 0) {
        const unsigned asked = unsigned(std::min<long long>(frames, block));
        unsigned got = 0;
        try {
            got = m_unit->receiveSamples(m_buffer.data(), asked);
        } catch (const std::exception&) {
            throw SpeechError::synthesisFailed(QStringLiteral("Обработка звука прервалась."));
        }
        // SoundTouch has no more ready. The shortfall stays out of m_produced, so the next call
        // asks for it again.
        if (got == 0) break;
        m_produced += got;
        out.insert(out.end(), m_buffer.begin(), m_buffer.begin() + got);
        frames -= got;
    }
    return out;
}

} // namespace sorvel::speech

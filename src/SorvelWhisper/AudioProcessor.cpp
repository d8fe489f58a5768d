/*
 * Turns the source's irregular deliveries into whole buffers and rates each one's loudness against
 * those before it. The source calls receive(), which gathers samples in m_partial and moves them
 * to m_samples only when a buffer is full, so the sample list and both loudness lists grow
 * together. Readers get copies made under m_lock, which receive() also holds while it appends.
 * startRecordingLive() opens the gate that receive() checks and stopRecording() closes it.
 */
#include "AudioProcessor.h"

#include "EnergyVoiceActivityDetector.h"

#include <algorithm>
#include <cmath>

namespace sorvel::whisper {
namespace {

// The quietest of this many previous buffers is the scale's floor.
constexpr std::size_t floorBuffers = 20;

} // namespace

AudioProcessor::AudioProcessor(std::unique_ptr<Source> source)
    : m_source(std::move(source)) {}

AudioProcessor::~AudioProcessor() {
    // The callback given to start() captures this, so deliveries must have ended before the
    // members are destroyed.
    m_source->stop();
}

QCoro::Task<bool> AudioProcessor::requestRecordPermission() {
    return m_source->requestAccess();
}

void AudioProcessor::startRecordingLive() {
    {
        const std::lock_guard lock(m_lock);
        // Set before the source starts, since receive() drops whatever arrives while this is
        // false.
        m_recording = true;
        m_samples.clear();
        m_partial.clear();
        m_energies.clear();
        m_relative.clear();
    }
    try {
        m_source->start([this](const float* samples, std::size_t count) { receive(samples, count); });
    } catch (...) {
        // The first block has released the lock, so taking it again cannot deadlock. Without the
        // reset, isRecording() would report a recording that never began.
        const std::lock_guard lock(m_lock);
        m_recording = false;
        throw;
    }
}

void AudioProcessor::stopRecording() {
    // Outside the lock: the source may wait for its delivering thread, which takes the lock.
    m_source->stop();
    const std::lock_guard lock(m_lock);
    m_recording = false;
    // An unfinished buffer is dropped: after 4,000 delivered samples, 3,200 stay in m_samples and
    // the last 800 are lost.
    m_partial.clear();
}

bool AudioProcessor::isRecording() const {
    const std::lock_guard lock(m_lock);
    return m_recording;
}

std::vector<float> AudioProcessor::audioSamples() const {
    const std::lock_guard lock(m_lock);
    return m_samples;
}

std::size_t AudioProcessor::sampleCount() const {
    const std::lock_guard lock(m_lock);
    return m_samples.size();
}

std::pair<std::vector<float>, std::size_t> AudioProcessor::newestSamples(std::size_t first,
                                                                         std::size_t maxLength) const {
    const std::lock_guard lock(m_lock);
    const std::size_t count = m_samples.size();
    if (first >= count) return {{}, count};
    // With 8,000 samples, first 1,600 and maxLength 3,200, from is max(1600, 4800) = 4800. The
    // inner min keeps the unsigned subtraction from wrapping when maxLength exceeds count.
    const std::size_t from = std::max(first, count - std::min(count, maxLength));
    return {std::vector<float>(m_samples.begin() + std::ptrdiff_t(from), m_samples.end()), count};
}

void AudioProcessor::purgeAudioSamples() {
    const std::lock_guard lock(m_lock);
    m_samples = {};
    m_partial.clear();
    m_energies = {};
    m_relative = {};
}

std::vector<float> AudioProcessor::takeAudioSamples() {
    const std::lock_guard lock(m_lock);
    // m_recording is left alone, so a running recording goes on collecting and sampleCount()
    // counts from zero again.
    std::vector<float> taken = std::exchange(m_samples, {});
    m_partial.clear();
    m_energies = {};
    m_relative = {};
    return taken;
}

std::vector<float> AudioProcessor::relativeEnergies() const {
    const std::lock_guard lock(m_lock);
    return m_relative;
}

double AudioProcessor::lastRelativeEnergy() const {
    const std::lock_guard lock(m_lock);
    return m_relative.empty() ? 0.0 : std::clamp(double(m_relative.back()), 0.0, 1.0);
}

float AudioProcessor::relativeEnergy(float rms, std::span<const float> previousRMS) {
    if (previousRMS.empty()) return 0;
    const float quietest = *std::min_element(previousRMS.begin(), previousRMS.end());
    const double floorLevel = 20 * std::log10(std::max(double(quietest), 1e-8));
    // A floor at full scale leaves no range to divide by, so the answer is just 1 or 0.
    if (floorLevel >= 0) return rms >= quietest ? 1 : 0;
    const double level = 20 * std::log10(double(rms));
    // A quietest RMS of 0.01 puts the floor at -40 dB; an RMS of 0.1 is -20 dB, which gives (-20 +
    // 40) / 40 = 0.5.
    const double value = (level - floorLevel) / (0 - floorLevel);
    // An RMS of 0 has a level of minus infinity and ends as 0 here.
    return std::isfinite(value) ? float(std::clamp(value, 0.0, 1.0)) : 0.0f;
}

void AudioProcessor::receive(const float* samples, std::size_t count) {
    const std::lock_guard lock(m_lock);
    if (!m_recording) return;
    while (count > 0) {
        // With 1,500 samples waiting and 500 delivered, 100 complete the buffer and the next pass
        // keeps the other 400 in m_partial.
        const std::size_t taken = std::min(count, bufferLength - m_partial.size());
        m_partial.insert(m_partial.end(), samples, samples + taken);
        samples += taken;
        count -= taken;
        if (m_partial.size() < bufferLength) return;
        const float rms = EnergyVoiceActivityDetector::rms(m_partial);
        const std::size_t previous = std::min(floorBuffers, m_energies.size());
        // Rated before its own RMS is appended, so a buffer never counts towards its own floor.
        m_relative.push_back(relativeEnergy(rms, std::span(m_energies).last(previous)));
        m_energies.push_back(rms);
        m_samples.insert(m_samples.end(), m_partial.begin(), m_partial.end());
        m_partial.clear();
    }
}

} // namespace sorvel::whisper

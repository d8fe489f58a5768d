/*
 * Turns raw audio buffers into two smoothed meter values. The microphone path runs from start
 * through the permission answer to listen, whose tap delivers levels; the system path begins in
 * the function systemSink returns. Both cross to the main thread through post, where a level
 * counts only while its generation number is still the current one. resetEngine and resetSystem
 * raise those numbers, so stopping need not wait for work already queued.
 */
#include "SorvelProto/Record/AudioLevels.h"

#include "SorvelProto/Record/AudioLevelBlocks.h"

#include <QCoreApplication>
#include <QPointer>
#include <algorithm>
#include <cmath>

namespace sorvel::proto {

// The instance is never deleted, so its destructor does not run at exit and references to it stay
// valid for the life of the process.
AudioLevels& AudioLevels::shared() {
    static AudioLevels* levels =
        new AudioLevels(AudioLevelEngineClient::live(), AudioLevelAuthorizationClient::live());
    return *levels;
}

AudioLevels::AudioLevels(AudioLevelEngineClient engine, AudioLevelAuthorizationClient authorization,
                         QObject* parent)
    : QObject(parent)
    , m_engine(std::move(engine))
    , m_authorization(std::move(authorization)) {}

// Levels still queued need no handling here: they find their QPointer empty and return.
AudioLevels::~AudioLevels() {
    if (m_tapInstalled) m_engine.removeTap();
    m_engine.stop();
}

void AudioLevels::setAccess(Access access) {
    if (access == m_access) return;
    m_access = access;
    Q_EMIT accessChanged();
}

void AudioLevels::start() {
    if (m_running || m_awaitingAuthorization) return;
    // Ties the permission answer and the tap to this run. An answer that arrives after resetEngine
    // carries an old number, so it can't start the engine late.
    const uint64_t generation = ++m_generation;
    using Status = AudioLevelAuthorizationClient::Status;
    switch (m_authorization.status()) {
    case Status::authorized:
        setAccess(Access::granted);
        listen(generation);
        return;
    case Status::notDetermined: {
        m_awaitingAuthorization = true;
        QPointer<AudioLevels> self(this);
        m_authorization.request([self, generation](bool granted) {
            post([self, generation, granted] {
                if (!self || self->m_generation != generation) return;
                self->m_awaitingAuthorization = false;
                self->setAccess(granted ? Access::granted : Access::denied);
                if (granted) self->listen(generation);
            });
        });
        return;
    }
    case Status::restricted:
    case Status::denied:
        break;
    }
    setAccess(Access::denied);
}

void AudioLevels::listen(uint64_t generation) {
    if (!m_engine.canListen()) {
        setAccess(Access::unavailable);
        resetEngine();
        return;
    }
    QPointer<AudioLevels> self(this);
    m_engine.installTap([self, generation](double level) {
        post([self, generation, level] {
            if (!self || !self->m_running || self->m_generation != generation) return;
            self->setMic(smoothedLevel(self->m_mic, level));
        });
    });
    // Set before the engine starts, so that when start throws, resetEngine still finds the tap and
    // removes it.
    m_tapInstalled = true;
    m_engine.prepare();
    try {
        m_engine.start();
    } catch (const std::exception&) {
        resetEngine();
        setAccess(Access::unavailable);
        return;
    }
    m_running = true;
}

void AudioLevels::resetEngine() {
    ++m_generation;
    m_awaitingAuthorization = false;
    if (m_tapInstalled) {
        m_engine.removeTap();
        m_tapInstalled = false;
    }
    m_engine.stop();
    m_running = false;
    setMic(0);
}

AudioLevels::SampleSink AudioLevels::systemSink() {
    QPointer<AudioLevels> self(this);
    auto blocks = std::make_shared<AudioLevelBlocks>([self, generations = m_systemGeneration](double level) {
        // Read when a level is made, not when the sink is: a sink handed out before resetSystem
        // keeps working after it, while levels queued earlier are dropped. The counter is shared,
        // so it can be read even once the meter is gone.
        const uint64_t generation = generations->load();
        post([self, generation, level] {
            if (!self || self->m_systemGeneration->load() != generation) return;
            self->setSystem(smoothedLevel(self->m_system, level));
        });
    });
    return [blocks](const float* samples, int64_t frames, int channels) {
        blocks->append(samples, frames, channels);
    };
}

void AudioLevels::resetSystem() {
    ++*m_systemGeneration;
    setSystem(0);
}

// Checks nothing itself; level does that first. With stride 2, interleaved stereo is read at
// indices 0, 2, 4, the first channel alone.
float AudioLevels::sumOfSquares(const float* samples, int64_t frames, int stride) {
    float sum = 0;
    for (int64_t i = 0; i < frames; ++i) {
        const float sample = samples[i * stride];
        sum += sample * sample;
    }
    return sum;
}

// The negated test also sends NaN to 0. A mean square of 0.01 is an amplitude of 0.1, so -20 dB,
// which gives (-20 + 50) / 50 = 0.6.
double AudioLevels::levelOfMeanSquare(float meanSquare) {
    if (!(meanSquare > 0)) return 0;
    const double decibels = 20 * std::log10(double(std::sqrt(meanSquare)));
    if (!std::isfinite(decibels) || decibels <= -50) return 0;
    return std::clamp((decibels + 50) / 50, 0.0, 1.0);
}

double AudioLevels::level(const float* samples, int64_t frames, int stride) {
    if (!samples || frames <= 0 || stride <= 0) return 0;
    return levelOfMeanSquare(sumOfSquares(samples, frames, stride) / float(frames));
}

// Falling from 1 in silence gives 0.82, then 0.6724; a previous 0.024 gives 0.01968 and snaps to
// 0. Without that floor the fall would trail on, and setMic and setSystem would signal for each
// tiny change.
double AudioLevels::smoothedLevel(double previous, double incoming) {
    const auto clamped = [](double value) { return value > 0 ? std::min(value, 1.0) : 0.0; };
    previous = clamped(previous);
    incoming = clamped(incoming);
    if (incoming > previous) return incoming;
    const double result = 0.82 * previous + 0.18 * incoming;
    return result < 0.02 ? 0 : result;
}

void AudioLevels::setMic(double mic) {
    if (mic == m_mic) return;
    m_mic = mic;
    Q_EMIT micChanged();
}

void AudioLevels::setSystem(double system) {
    if (system == m_system) return;
    m_system = system;
    Q_EMIT systemChanged();
}

// Needs a living QCoreApplication, whose thread runs the work. Being queued, it runs after the
// current call even when posted from the main thread.
void AudioLevels::post(std::function<void()> work) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

} // namespace sorvel::proto

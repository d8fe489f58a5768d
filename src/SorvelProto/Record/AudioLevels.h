#pragma once

#include "SorvelProto/Record/AudioLevelAuthorizationClient.h"
#include "SorvelProto/Record/AudioLevelEngineClient.h"

#include <QObject>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace sorvel::proto {

// The level meters shown while a recording runs: the microphone, heard through a listening of its
// own on the default input, and the call's sound, fed by the system-audio capture. Each buffer
// becomes a level between 0 and 1 on the audio thread, smoothed on the main thread. It records
// and keeps nothing. Main thread only, but for the sinks it hands out.
class AudioLevels : public QObject {
    Q_OBJECT
    Q_PROPERTY(double mic READ mic NOTIFY micChanged)
    Q_PROPERTY(double system READ system NOTIFY systemChanged)
    Q_PROPERTY(Access access READ access WRITE setAccess NOTIFY accessChanged)

public:
    // Whether the meter may and can listen to the microphone.
    enum class Access { unknown, granted, denied, unavailable };
    Q_ENUM(Access)

    // Interleaved frames as a capture delivers them; callable from its one audio thread.
    using SampleSink = std::function<void(const float* samples, int64_t frames, int channels)>;

    static AudioLevels& shared();
    AudioLevels(AudioLevelEngineClient engine, AudioLevelAuthorizationClient authorization,
                QObject* parent = nullptr);
    ~AudioLevels() override;

    [[nodiscard]] double mic() const { return m_mic; }
    [[nodiscard]] double system() const { return m_system; }
    [[nodiscard]] Access access() const { return m_access; }
    void setAccess(Access access);

    // Begins metering the microphone; a second start while waiting or listening does nothing.
    void start();
    // Stops metering the microphone: mic goes to 0, and whatever an earlier run still delivers is
    // dropped. Access and the system level stay.
    void resetEngine();

    // What the system-audio capture feeds its mixed sound into, while it records.
    [[nodiscard]] SampleSink systemSink();
    // The capture stopped or paused: the system level goes to 0, and levels still on their way
    // are dropped.
    void resetSystem();

    // The level of a buffer from its first channel's samples (every stride-th float): 0 below
    // -50 dBFS, 1 at full scale and above, linear in decibels between.
    static double level(const float* samples, int64_t frames, int stride = 1);
    static float sumOfSquares(const float* samples, int64_t frames, int stride);
    static double levelOfMeanSquare(float meanSquare);
    // An instant rise, a fall of 18 % of the gap per buffer, and 0 below 0.02.
    static double smoothedLevel(double previous, double incoming);

Q_SIGNALS:
    void micChanged();
    void systemChanged();
    void accessChanged();

private:
    void listen(uint64_t generation);
    void setMic(double mic);
    void setSystem(double system);
    // Runs on the main thread, later.
    static void post(std::function<void()> work);

    AudioLevelEngineClient m_engine;
    AudioLevelAuthorizationClient m_authorization;
    double m_mic = 0;
    double m_system = 0;
    Access m_access = Access::unknown;
    bool m_running = false;
    bool m_tapInstalled = false;
    bool m_awaitingAuthorization = false;
    uint64_t m_generation = 0;
    // Read on the capture's thread when a level leaves it, so shared with the sinks.
    std::shared_ptr<std::atomic<uint64_t>> m_systemGeneration = std::make_shared<std::atomic<uint64_t>>(0);
};

} // namespace sorvel::proto

/*
 * Checks over the program's own PulseAudio connection that the sound server answers, and builds
 * the Qt sinks. Both prepare() and make() set the application name before they touch Qt's audio
 * classes. make() does not ask whether the server answers, so its caller must do that first.
 */
#include "AudioOutputSink.h"

#include "PulseContext.h"
#include "PulseError.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QMediaDevices>
#include <atomic>
#include <mutex>

namespace sorvel::platform::AudioOutputSink {

void nameApplication() {
    static std::once_flag once;
    std::call_once(once, [] {
        // libpulse reads the override into every connection this process makes; a name the user
        // set for us is kept.
        if (qEnvironmentVariableIsEmpty("PULSE_PROP_OVERRIDE"))
            qputenv("PULSE_PROP_OVERRIDE", "application.name='SORVEL'");
    });
}

namespace {

constexpr auto kAskAgainAfter = std::chrono::seconds(5);

} // namespace

bool serverAnswers() {
    static std::atomic<bool> answered{false};
    static std::mutex asking;
    static std::chrono::steady_clock::time_point refusedAt;
    // Once true this stays true for the process, and later calls skip the mutex. The second test,
    // under the mutex, serves threads that waited while another one asked.
    if (answered) return true;
    const std::lock_guard guard(asking);
    if (answered) return true;
    if (refusedAt != std::chrono::steady_clock::time_point() &&
        std::chrono::steady_clock::now() - refusedAt < kAskAgainAfter)
        return false;
    try {
        [[maybe_unused]] const PulseServerInfo info = PulseContext::shared()->serverInfo();
        answered = true;
    } catch (const PulseError&) {
        // Taken after the attempt, so the time spent waiting for the server does not use up the
        // five seconds.
        refusedAt = std::chrono::steady_clock::now();
    }
    return answered;
}

void prepare() {
    nameApplication();
    if (serverAnswers()) QMediaDevices::defaultAudioOutput();
}

std::unique_ptr<QAudioSink> make(const QAudioDevice& device, int sampleRate, int channels,
                                 std::chrono::milliseconds buffer) {
    nameApplication();
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(channels);
    format.setSampleFormat(QAudioFormat::Float);
    auto sink = std::make_unique<QAudioSink>(device, format);
    // bytesForDuration() takes microseconds: 200 ms of stereo float at 48000 Hz is 200000
    // microseconds, or 76800 bytes.
    sink->setBufferSize(qsizetype(format.bytesForDuration(qint64(buffer.count()) * 1000)));
    return sink;
}

} // namespace sorvel::platform::AudioOutputSink

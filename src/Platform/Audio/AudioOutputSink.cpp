#include "AudioOutputSink.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QMediaDevices>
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

void prepare() {
    nameApplication();
    QMediaDevices::defaultAudioOutput();
}

std::unique_ptr<QAudioSink> make(const QAudioDevice& device, int sampleRate, int channels,
                                 std::chrono::milliseconds buffer) {
    nameApplication();
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(channels);
    format.setSampleFormat(QAudioFormat::Float);
    auto sink = std::make_unique<QAudioSink>(device, format);
    sink->setBufferSize(qsizetype(format.bytesForDuration(qint64(buffer.count()) * 1000)));
    return sink;
}

} // namespace sorvel::platform::AudioOutputSink

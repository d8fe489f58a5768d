/*
 * Keeps one QAudioSink across streams and replaces it when the default output has changed. m_io
 * marks an open stream: while it is null, the queries answer zero or false without asking the
 * sink.
 */
#include "AudioOutputStream.h"

#include "AudioOutputSink.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QMediaDevices>
#include <QTimer>

namespace sorvel::platform {
namespace {

// Long after any answer the sound server owes a closed stream.
constexpr auto kRetireAfter = std::chrono::seconds(2);

void retire(std::unique_ptr<QAudioSink> sink) {
    if (!sink) return;
    // Ownership passes from the pointer to the timer, which needs this thread's event loop to run.
    QAudioSink* old = sink.release();
    old->stop();
    QTimer::singleShot(kRetireAfter, old, [old] { old->deleteLater(); });
}

} // namespace

AudioOutputStream::AudioOutputStream(int sampleRate, int channels, std::chrono::milliseconds buffer,
                                     float volume)
    : m_sampleRate(sampleRate)
    , m_channels(channels)
    , m_buffer(buffer)
    , m_volume(volume) {}

AudioOutputStream::~AudioOutputStream() {
    retire(std::move(m_sink));
}

QIODevice* AudioOutputStream::start() {
    stop();
    // Asked before the first Qt Multimedia call, which could otherwise block on a silent server.
    if (!AudioOutputSink::serverAnswers()) return nullptr;
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) return nullptr;
    if (!m_sink || device.id() != m_device) {
        // The default output changed: the next stream goes there.
        retire(std::move(m_sink));
        m_sink = AudioOutputSink::make(device, m_sampleRate, m_channels, m_buffer);
        m_sink->setVolume(m_volume);
        m_device = device.id();
    }
    QIODevice* io = m_sink->start();
    // m_io stays null here, so failed() is false and stop() does nothing after a failed start.
    if (!io || m_sink->state() == QAudio::StoppedState) return nullptr;
    m_io = io;
    return io;
}

void AudioOutputStream::stop() {
    if (!m_io) return;
    m_sink->stop();
    m_io = nullptr;
}

bool AudioOutputStream::failed() const {
    // stop() clears m_io, so a stopped sink with m_io still set has stopped by itself.
    return m_io && m_sink->state() == QAudio::StoppedState;
}

qsizetype AudioOutputStream::bytesFree() const {
    return m_io ? m_sink->bytesFree() : 0;
}

void AudioOutputStream::setVolume(float volume) {
    m_volume = volume;
    if (m_sink) m_sink->setVolume(volume);
}

qint64 AudioOutputStream::processedUSecs() const {
    return m_io ? m_sink->processedUSecs() : 0;
}

} // namespace sorvel::platform

#include "VoiceClip.h"

#include "Platform/Audio/AudioFilePlayer.h"
#include "Platform/Audio/AudioThread.h"
#include "SorvelStorage/Async/Detach.h"
#include "SorvelStorage/Async/SerialQueue.h"
#include "SorvelStorage/SorvelStorage.h"

#include <QPointer>

namespace sorvel::proto {

VoiceClip::VoiceClip(QObject* parent)
    : QObject(parent),
      m_audio(std::make_shared<async::SerialQueue>(QStringLiteral("sorvel.voice-clip"))) {}

VoiceClip::~VoiceClip() {
    m_player.reset();
    platform::finishAudioThread(std::move(m_audio));
}

VoiceClip& VoiceClip::shared() {
    static VoiceClip* instance = new VoiceClip;
    return *instance;
}

void VoiceClip::setPlaying(std::optional<QString> clip) {
    if (clip == m_playing) return;
    m_playing = std::move(clip);
    Q_EMIT playingChanged();
}

bool VoiceClip::sounding() const {
    return m_player && m_player->isPlaying();
}

void VoiceClip::play(const QString& clip) {
    const quint64 request = ++m_opening;
    if (m_playing == clip) {
        stop();
        return;
    }
    setPlaying(clip);
    // Only a bare clip name of the clips folder is opened.
    if (clip.isEmpty() || clip.contains(QLatin1Char('/')) || clip.startsWith(QLatin1Char('.'))) return;
    const QString path = storage::SorvelStorage::current().dataDirectory() + QStringLiteral("/Voices/") + clip;
    async::detach(
        [](QPointer<VoiceClip> self, QString path, std::shared_ptr<async::SerialQueue> audio,
           quint64 request) -> QCoro::Task<> {
            auto opening = platform::AudioFilePlayer::open(path, audio);
            std::unique_ptr<platform::AudioFilePlayer> player = co_await std::move(opening);
            // Overtaken by a later press or a stop: what opened too late never sounds.
            if (!self || self->m_opening != request || !player) co_return;
            self->m_player = std::move(player);
            self->m_player->setCurrentTime(0);
            self->m_player->play();
        }(QPointer<VoiceClip>(this), path, m_audio, request),
        QStringLiteral("голоса: отрезок"), this);
}

void VoiceClip::stop() {
    ++m_opening;
    m_player.reset();
    setPlaying(std::nullopt);
}

} // namespace sorvel::proto

#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace sorvel::async {
class SerialQueue;
}
namespace sorvel::platform {
class AudioFilePlayer;
}

namespace sorvel::proto {

// The one player of voice-print clips: a press plays a clip, the same press again stops it,
// another clip's press switches to it. Only the last request can start sound. Main thread only;
// the clip opens off it.
class VoiceClip : public QObject {
    Q_OBJECT
    // The clip last asked for, until stop(); "" for none.
    Q_PROPERTY(QString playing READ playingText NOTIFY playingChanged)

public:
    explicit VoiceClip(QObject* parent = nullptr);
    ~VoiceClip() override;
    static VoiceClip& shared();

    Q_INVOKABLE void play(const QString& clip);
    Q_INVOKABLE void stop();
    [[nodiscard]] const std::optional<QString>& playing() const { return m_playing; }
    [[nodiscard]] QString playingText() const { return m_playing.value_or(QString()); }
    // Whether a clip is sounding now.
    [[nodiscard]] bool sounding() const;

Q_SIGNALS:
    void playingChanged();

private:
    void setPlaying(std::optional<QString> clip);

    std::optional<QString> m_playing;
    std::unique_ptr<platform::AudioFilePlayer> m_player;
    std::shared_ptr<async::SerialQueue> m_audio;
    // Raised by every request: an opening that finds another number was overtaken.
    quint64 m_opening = 0;
};

} // namespace sorvel::proto

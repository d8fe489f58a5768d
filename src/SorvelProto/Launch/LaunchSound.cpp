/*
 * Builds one mono clip from sample files and plays it through a voice that lives on a serial sound
 * queue. prepare() has to succeed before play() does anything: it loads the samples, starts the
 * queue, builds the clip and posts the making of the voice. Later volume changes, starts and stops
 * go through the same queue, so they reach the voice in the order they were made. play() and
 * fadeOut() both raise m_generation, which turns the timers of whatever ran before into no-ops.
 */
#include "Launch/LaunchSound.h"

#include "Journal/Trace.h"
#include "Platform/Audio/AudioFileDecoder.h"
#include "Platform/Audio/AudioOutputSink.h"
#include "Platform/Audio/AudioThread.h"
#include "Platform/Audio/SoundVoice.h"
#include "Playback/SorvelResources.h"
#include "SorvelStorage/Async/SerialQueue.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

namespace sorvel::proto {
namespace {

constexpr int kFadeSteps = 12;

} // namespace

LaunchSound& LaunchSound::shared() {
    static LaunchSound* sound = [] {
        const QString resources = SorvelResources::bundle();
        // An empty bundle path stays empty, so load() refuses the names; joined regardless, it
        // would point at "/Sounds" in the file system root.
        auto* made = new LaunchSound(resources.isEmpty() ? QString() : resources + QStringLiteral("/Sounds"));
        // Its player goes while Qt's sound server connection is still there.
        qAddPostRoutine([] { delete &shared(); });
        return made;
    }();
    return *sound;
}

LaunchSound::LaunchSound(QString folder, QObject* parent)
    : QObject(parent)
    , m_folder(std::move(folder)) {
    // With `this` as the timer's context, a step still waiting when the object is destroyed is
    // dropped.
    m_stepWait = [this](std::chrono::milliseconds wait, std::function<void()> step) {
        QTimer::singleShot(wait, this, std::move(step));
    };
}

LaunchSound::~LaunchSound() {
    if (!m_thread) return;
    // Queued behind any start or stop still waiting, so the voice goes last, before the queue
    // itself is finished.
    m_thread->post([slot = m_voice] { slot->voice.reset(); });
    platform::finishAudioThread(std::move(m_thread));
}

std::optional<LaunchSound::Samples> LaunchSound::load(const QString& path) {
    if (path.isEmpty() || !QFileInfo(path).isFile()) return std::nullopt;
    try {
        platform::AudioFileDecoder decoder(path);
        const int channels = decoder.channels();
        // Also keeps out a file whose frame count would not fit a 32-bit int.
        if (channels < 1 || decoder.frameCount() > std::numeric_limits<int32_t>::max()) return std::nullopt;
        Samples interleaved;
        while (decoder.read(interleaved, 65536) > 0) {
        }
        // With 2 channels, 10 floats give 5 frames, and frame 3 is read from index 6.
        Samples first(interleaved.size() / size_t(channels));
        for (size_t i = 0; i < first.size(); ++i)
            first[i] = interleaved[i * size_t(channels)];
        return first;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void LaunchSound::prepare(const design::SorvelLaunchTake& take) {
    if (!m_isReady) {
        const auto file = [this](const QString& name) {
            return m_folder.isEmpty() ? QString()
                                      : m_folder + QLatin1Char('/') + name + QStringLiteral(".caf");
        };
        // An earlier call may have loaded keys and then failed for want of the carriage. A missing
        // key file is skipped, so fewer than eight may remain.
        m_keys.clear();
        for (int i = 1; i <= 8; ++i)
            if (auto key = load(file(QStringLiteral("tw_key%1").arg(i)))) m_keys.push_back(std::move(*key));
        m_carriage = load(file(QStringLiteral("tw_carriage"))).value_or(Samples());
        // m_isReady stays false here, so the next prepare() tries the files again.
        if (m_keys.empty() || m_carriage.empty()) return;
        // Before the sound thread exists: the name goes into the environment.
        platform::AudioOutputSink::nameApplication();
        m_thread = std::make_shared<async::SerialQueue>(QStringLiteral("launch-sound"));
        QPointer<LaunchSound> self(this);
        // Asked on the sound thread so the main thread does not wait for the answer. The answer is
        // only journalled: isReady() turns true either way.
        m_thread->post([self] {
            if (platform::AudioOutputSink::serverAnswers()) return;
            QMetaObject::invokeMethod(QCoreApplication::instance(), [] {
                Trace::write(
                    Trace::Kind::state,
                    QStringLiteral("звук запуска: движок звука не поднялся - сервер звука не отвечает"));
            });
        });
        m_isReady = true;
    }
    // The first sound built is kept, even when a later call brings another take.
    if (m_ready) return;
    m_ready = build(take, m_keys, m_carriage);
    if (!m_ready) return;
    auto clip = std::make_shared<platform::SoundClip>();
    clip->sampleRate = int(sampleRate);
    clip->channels = 1;
    clip->samples = *m_ready;
    post([slot = m_voice, clip = std::shared_ptr<const platform::SoundClip>(std::move(clip))] {
        slot->voice = std::make_shared<platform::SoundVoice>(clip, 1.0f);
    });
}

void LaunchSound::post(std::function<void()> work) {
    // Without a queue the work is dropped, so a volume set then changes only m_volume.
    if (m_thread) m_thread->post(std::move(work));
}

void LaunchSound::setPlaying(bool playing) {
    if (m_playing == playing) return;
    m_playing = playing;
    Q_EMIT playingChanged();
}

void LaunchSound::setVolume(float volume) {
    m_volume = volume;
    post([slot = m_voice, volume] {
        if (slot->voice) slot->voice->setVolume(volume);
    });
}

void LaunchSound::play() {
    if (!m_isReady || !m_ready) return;
    const int generation = ++m_generation;
    // A fade cut short by this play may have left the volume below 1.
    setVolume(1);
    post([slot = m_voice] {
        if (!slot->voice) return;
        slot->voice->stop();
        slot->voice->start();
    });
    setPlaying(true);
    // The end is timed from the clip's length, not reported by the voice: 88,200 samples give
    // 2,000 ms.
    const auto length = std::chrono::milliseconds(qint64(double(m_ready->size()) * 1000 / sampleRate));
    QTimer::singleShot(length, this, [this, generation] {
        // If a 2 s sound is played again after 1 s, the first timer fires with an old generation
        // and leaves the second marked as playing.
        if (generation == m_generation) setPlaying(false);
    });
}

void LaunchSound::fadeOut(double seconds) {
    const int generation = ++m_generation;
    // Cut to whole milliseconds: a 1 s fade takes twelve steps of 83 ms, 996 ms in all.
    const auto step = std::chrono::milliseconds(qint64(seconds * 1000 / kFadeSteps));
    // Each pending step holds the fade; the fade holds itself only weakly.
    auto fade = std::make_shared<std::function<void(int)>>();
    *fade = [this, generation, step, weak = std::weak_ptr(fade)](int s) {
        if (generation != m_generation) return;
        // Step 3 gives 0.75 and step 12 gives 0. The first drop comes one wait after the call.
        setVolume(1 - float(s) / kFadeSteps);
        if (s < kFadeSteps) {
            // lock() succeeds because the step now running still holds the fade.
            m_stepWait(step, [fade = weak.lock(), s] { (*fade)(s + 1); });
            return;
        }
        post([slot = m_voice] {
            if (slot->voice) slot->voice->stop();
        });
        // Posted after the stop, so the voice is back at full volume only once it is silent.
        setVolume(1);
        setPlaying(false);
    };
    m_stepWait(step, [fade] { (*fade)(1); });
}

void LaunchSound::setStepWait(std::function<void(std::chrono::milliseconds, std::function<void()>)> wait) {
    // Steps hold a bare `this`, so a replacement must not run one after this object is gone.
    m_stepWait = std::move(wait);
}

} // namespace sorvel::proto

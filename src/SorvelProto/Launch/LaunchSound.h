#pragma once

#include "SorvelDesignSystem/SorvelLaunchTake.h"

#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace sorvel::async {
class SerialQueue;
}
namespace sorvel::platform {
class SoundVoice;
}

namespace sorvel::proto {

// The typewriter sound of the launch intro, synthesised once per launch from nine short samples
// along the same take the logo is typed by, so every strike is heard as it is seen. Plays on a
// sound thread of its own; everything else here is main thread only.
class LaunchSound : public QObject {
    Q_OBJECT

public:
    using Samples = std::vector<float>;

    // One second-order section, the denominator normalised to a0 = 1.
    struct Biquad {
        float b0, b1, b2, a1, a2;
        // Direct form I from rest; as many frames out as in.
        [[nodiscard]] Samples run(const Samples& x) const;
        // The cookbook's low-pass at 44,100 Hz with Q 0.7.
        static Biquad lowPass(double cutoff);
        static const Biquad presence; // peaking 2,800 Hz, -4.5 dB, Q 0.9
        static const Biquad air;      // high shelf 6,800 Hz, +3 dB, Q 1/sqrt 2
    };

    // A small reverberator of feedback combs and all-passes.
    struct Room {
        struct Comb {
            int delay;
            float feedback;
            float damping;
        };
        struct Allpass {
            int delay;
            float gain;
        };
        std::vector<Comb> combs;
        std::vector<Allpass> allpasses;

        static Room dark(double sampleRate);
        // The input with the room's reverberation added; no tail beyond it.
        [[nodiscard]] Samples mix(const Samples& x, float wet) const;
    };

    static constexpr double sampleRate = 44100;
    // Where the carriage sample's impact lies.
    static constexpr int carriageImpactFrame = 8290;

    static LaunchSound& shared();
    // Samples from a folder of "<name>.caf" files; an empty path has none.
    explicit LaunchSound(QString folder, QObject* parent = nullptr);
    ~LaunchSound() override;

    // Loads the samples, starts the sound thread and builds the sound; on an object already
    // ready it only builds a sound when none exists.
    void prepare(const design::SorvelLaunchTake& take);
    [[nodiscard]] bool isReady() const { return m_isReady; }
    [[nodiscard]] const std::optional<Samples>& ready() const { return m_ready; }
    [[nodiscard]] std::size_t keyCount() const { return m_keys.size(); }

    // From the start at full volume; nothing without a built sound.
    void play();
    // Twelve volume steps over the duration, then stopped at volume 1.
    void fadeOut(double seconds);
    // Between play() and the sound's end (or a stop).
    [[nodiscard]] bool isPlaying() const { return m_playing; }
    // The volume the player was last given (tests).
    [[nodiscard]] float volume() const { return m_volume; }

    // The synthesis, without any player.
    [[nodiscard]] static std::optional<Samples>
    build(const design::SorvelLaunchTake& take, const std::vector<Samples>& keys, const Samples& carriage);
    [[nodiscard]] static Samples resample(const Samples& s, double rate);
    static void addWeight(const Samples& carriage, double rate, double gain, double cutoff, int impact,
                          Samples& into);
    // The loudness rule: the loudest 50 ms window to 0.115 RMS, the peak at most 0.86.
    static void normalise(Samples& x);
    // The first channel of a sample file read through FFmpeg; nothing when it cannot be read.
    [[nodiscard]] static std::optional<Samples> load(const QString& path);

    // Replaces the wait between fade steps (tests).
    void setStepWait(std::function<void(std::chrono::milliseconds, std::function<void()>)> wait);

Q_SIGNALS:
    void playingChanged();

private:
    void setPlaying(bool playing);
    void setVolume(float volume);
    void post(std::function<void()> work);

    QString m_folder;
    std::vector<Samples> m_keys;
    Samples m_carriage;
    bool m_isReady = false;
    std::optional<Samples> m_ready;
    bool m_playing = false;
    float m_volume = 1;
    // Counts plays and fades, so a late step of an old one changes nothing.
    int m_generation = 0;
    std::shared_ptr<async::SerialQueue> m_thread;
    // The voice is made, used and dropped on the sound thread only: the work posted there holds
    // this slot, never the LaunchSound, whose destructor may run while that work still does.
    struct VoiceSlot {
        std::shared_ptr<platform::SoundVoice> voice;
    };
    std::shared_ptr<VoiceSlot> m_voice = std::make_shared<VoiceSlot>();
    std::function<void(std::chrono::milliseconds, std::function<void()>)> m_stepWait;
};

} // namespace sorvel::proto

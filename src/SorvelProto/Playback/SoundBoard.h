#pragma once

#include "Sound.h"

#include <QMutex>
#include <QString>
#include <functional>
#include <map>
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

// The players of the interface sounds: each sound's pool is made on its first play, from the
// file decoded once into memory, and kept for the run; its players take turns, and the one whose
// turn it is starts over when it still sounds. Pools and plays live on one sound thread with an
// event loop, so sounds start in the order they were asked for and no caller waits for audio.
class SoundBoard {
public:
    // What a play did, for tests: which player of the pool, and whether it was cut off.
    struct Started {
        Sound sound;
        int player;
        bool restarted;
    };

    // The sounds of the resources folder's "Sounds"; lives for the run.
    static SoundBoard& shared();
    // Sounds from a folder of "<raw value>.caf" files; an empty path has none.
    explicit SoundBoard(QString folder);
    ~SoundBoard();
    SoundBoard(const SoundBoard&) = delete;
    SoundBoard& operator=(const SoundBoard&) = delete;

    // Plays on the sound thread.
    void play(Sound sound);
    // The same, if sounds are still switched on when the sound thread gets to it.
    void tap(Sound sound);

    // Ends the sound thread, with the players on it; what is asked for afterwards is dropped.
    void shutDown();

    // Called on the sound thread after each start (tests).
    void setObserver(std::function<void(const Started&)> observer);
    // Waits until what was posted so far has run.
    void waitUntilIdle() const;
    // The players made for a sound; none while its pool is not made.
    [[nodiscard]] std::optional<int> poolSize(Sound sound) const;

private:
    struct Pools;
    void post(std::function<void()> work) const;
    std::vector<std::unique_ptr<platform::SoundVoice>>& pool(Sound sound);
    void playNow(Sound sound);

    std::unique_ptr<Pools> m_pools;
    mutable QMutex m_queueLock;
    std::shared_ptr<async::SerialQueue> m_queue;
};

} // namespace sorvel::proto

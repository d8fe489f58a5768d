/*
 * Starts the interface sounds on one queue, where the pools of players are also made, used and
 * destroyed. Callers only post work: play() and tap() lead to playNow(), which gets the pool from
 * pool() and starts the next player in it. m_queueLock guards the queue pointer alone; the pools
 * need no lock because queued work alone uses them once the thread runs. shutDown() takes the
 * queue away, and post() then drops its work.
 */
#include "SoundBoard.h"

#include "Journal/Trace.h"
#include "Platform/Audio/AudioOutputSink.h"
#include "Platform/Audio/AudioThread.h"
#include "Platform/Audio/SoundVoice.h"
#include "SorvelResources.h"
#include "SorvelStorage/Async/SerialQueue.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSemaphore>

namespace sorvel::proto {

// Touched on the sound thread only.
struct SoundBoard::Pools {
    QString folder;
    std::map<Sound::Case, std::vector<std::unique_ptr<platform::SoundVoice>>> players;
    std::map<Sound::Case, int> cursors;
    std::function<void(const Started&)> observer;
};

SoundBoard& SoundBoard::shared() {
    // Never deleted, so the routine added below still finds the board when the application object
    // is destroyed.
    static SoundBoard* board = [] {
        const QString resources = SorvelResources::bundle();
        auto* made = new SoundBoard(resources.isEmpty() ? QString() : resources + QStringLiteral("/Sounds"));
        // Its players go while Qt's sound server connection is still there; sounds asked for
        // after that are dropped.
        qAddPostRoutine([] { shared().shutDown(); });
        return made;
    }();
    return *board;
}

SoundBoard::SoundBoard(QString folder)
    : m_pools(std::make_unique<Pools>()) {
    m_pools->folder = std::move(folder);
    // Before the sound thread exists: the name goes into the environment.
    platform::AudioOutputSink::nameApplication();
    m_queue = std::make_shared<async::SerialQueue>(QStringLiteral("sounds"));
    // Posted from the constructor, so it is queued ahead of the first sound.
    post([] { platform::AudioOutputSink::prepare(); });
}

SoundBoard::~SoundBoard() {
    shutDown();
}

void SoundBoard::shutDown() {
    std::shared_ptr<async::SerialQueue> queue;
    {
        // Once the queue is moved out, post() drops new work and a second call returns early, as
        // the destructor's does after an explicit shutDown().
        const QMutexLocker locker(&m_queueLock);
        queue = std::move(m_queue);
    }
    if (!queue) return;
    // The players and their sinks go on their own thread, before it ends.
    queue->post([pools = m_pools.get()] { pools->players.clear(); });
    platform::finishAudioThread(std::move(queue));
}

void SoundBoard::post(std::function<void()> work) const {
    // Held while posting, so work accepted here is queued before the clearing job of shutDown().
    const QMutexLocker locker(&m_queueLock);
    if (m_queue) m_queue->post(std::move(work));
}

void SoundBoard::play(Sound sound) {
    post([this, sound] { playNow(sound); });
}

void SoundBoard::tap(Sound sound) {
    post([this, sound] {
        if (Sound::enabled()) playNow(sound);
    });
}

std::vector<std::unique_ptr<platform::SoundVoice>>& SoundBoard::pool(Sound sound) {
    const auto found = m_pools->players.find(sound.value());
    if (found != m_pools->players.end()) return found->second;
    // This puts an empty pool in the map before the file is checked, so later plays find it and
    // don't look for a missing file again.
    auto& players = m_pools->players[sound.value()];
    const QString file = sound.rawValue() + QStringLiteral(".caf");
    const QString path = m_pools->folder.isEmpty() ? QString() : m_pools->folder + QLatin1Char('/') + file;
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        // Written once: the sound stays silent for the run.
        Trace::write(Trace::Kind::failure, QStringLiteral("звук не найден: ") + file);
        return players;
    }
    // A file that is not sound makes no players, and no line.
    if (const auto clip = platform::SoundClip::load(path))
        for (int i = 0; i < sound.poolSize(); ++i)
            players.push_back(std::make_unique<platform::SoundVoice>(clip, sound.volume()));
    return players;
}

void SoundBoard::playNow(Sound sound) {
    auto& players = pool(sound);
    if (players.empty()) return;
    int& cursor = m_pools->cursors[sound.value()];
    // With two players the indexes run 0, 1, 0: the cursor is stored as 1, then 2, and 2 % 2 is 0
    // again. It never exceeds the pool size.
    const int index = cursor % int(players.size());
    cursor = index + 1;
    platform::SoundVoice& player = *players[size_t(index)];
    // Has to be read before start(), which would hide whether the player was still sounding.
    const bool restarted = player.isPlaying();
    player.start();
    if (m_pools->observer) m_pools->observer({sound, index, restarted});
}

void SoundBoard::setObserver(std::function<void(const Started&)> observer) {
    post([pools = m_pools.get(), observer = std::move(observer)] { pools->observer = observer; });
    // On a normal return the observer is in place, so the caller's next sound is reported to it.
    waitUntilIdle();
}

void SoundBoard::waitUntilIdle() const {
    // Shared with the posted work, which may still run after the wait below has given up at 10
    // seconds.
    auto done = std::make_shared<QSemaphore>();
    post([done] { done->release(); });
    done->tryAcquire(1, 10000);
}

std::optional<int> SoundBoard::poolSize(Sound sound) const {
    auto size = std::make_shared<std::optional<int>>();
    auto done = std::make_shared<QSemaphore>();
    post([this, sound, size, done] {
        const auto found = m_pools->players.find(sound.value());
        if (found != m_pools->players.end()) *size = int(found->second.size());
        done->release();
    });
    done->tryAcquire(1, 10000);
    return *size;
}

} // namespace sorvel::proto

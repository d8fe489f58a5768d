#pragma once

#include <QString>
#include <functional>
#include <memory>

namespace sorvel::vault {

class VaultWatcherQueue;

// Tells its owner that something changed somewhere below a folder: every folder below the root
// that is neither hidden nor a link is watched through inotify, folders made or moved in later
// too. The first change opens a window of `latency` seconds; the handler is then called once for
// everything that happened in it. Owned by one owner; start and stop may be called from any
// thread, including from inside the handler, which runs on the watcher's own thread. The handler
// must not wait for a thread that may itself be in start, stop or the destructor.
class VaultDirectoryWatcher {
public:
    enum class StreamOperation { stop, invalidate, release };
    enum class TestFault { none, create, start };

    static constexpr const char* queueLabel = "company.dumo.sorvel.vault.watcher";

    explicit VaultDirectoryWatcher(double latency);
    // Stops as stop() does and ends the watcher's thread; from inside the handler the thread ends
    // by itself once the handler has returned.
    ~VaultDirectoryWatcher();
    VaultDirectoryWatcher(const VaultDirectoryWatcher&) = delete;
    VaultDirectoryWatcher& operator=(const VaultDirectoryWatcher&) = delete;

    // Watches the root (an absolute folder path) from now on; a running watch is replaced.
    // Throws VaultWatcherError: invalidRoot, createFailed (also when the kernel's watch limit
    // leaves the root itself unwatched), startFailed, and busy when called inside the handler.
    void start(const QString& root, std::function<void()> onChange);
    // Never fails; inside the handler it returns at once and the watch is torn down right after.
    void stop();

    [[nodiscard]] double latency() const { return m_latency; }

    // Told on the watcher's thread, once a watch, with the first folder below the root that the
    // kernel's watch limit left unwatched; everything else stays watched.
    void setOnWatchLimit(std::function<void(const QString& folder)> handler);
    // Fault injection and observers for tests; the system leaves them unset.
    void setTestFault(TestFault fault);
    void setOnContextDeinit(std::function<void()> handler);
    // Told just before each teardown step: stop (reading ends), invalidate (the watches go),
    // release (the descriptor is closed).
    void setOnStreamOperation(std::function<void(StreamOperation)> handler);

    struct Core;

private:
    double m_latency;
    std::shared_ptr<VaultWatcherQueue> m_queue;
    std::shared_ptr<Core> m_core;
};

} // namespace sorvel::vault

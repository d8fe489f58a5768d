/*
 * Runs one folder watch at a time, entirely on the watcher's queue: the public methods hop there
 * with sync, so the state needs no lock of its own. startOnQueue opens the inotify tree and
 * registers a reader; onReadable turns the first change into an armed timer, and deliver, run by
 * that timer, calls the owner's handler. The context counts deliveries on the stack, which makes a
 * stop from inside the handler put off its teardown and a start there fail as busy. Reader and
 * timer callbacks hold weak references, so a callback that comes late finds its target gone and
 * does nothing.
 */
#include "VaultDirectoryWatcher.h"

#include "Platform/Files/FileError.h"
#include "Platform/Files/FileSystem.h"
#include "Platform/Files/InotifyTree.h"
#include "VaultWatcherError.h"
#include "VaultWatcherQueue.h"

#include <QDir>

namespace sorvel::vault {
namespace {

using Clock = VaultWatcherQueue::Clock;
using Operation = VaultDirectoryWatcher::StreamOperation;

// What a delivery runs against: it tells whether the handler is on the stack right now.
struct CallbackContext {
    // Weak, because the core reaches this context through its storage; a strong pointer back would
    // keep both alive for good.
    std::weak_ptr<VaultDirectoryWatcher::Core> watcher;
    // Above zero only while deliver is running; stopOnQueue and startOnQueue read it to tell that
    // they were called from inside the handler.
    int callbackDepth = 0;
    std::function<void()> onDeinit;

    // Runs when the last holder lets go. The storage holds the context as well as the stream, so
    // closing the stream alone does not bring this about; a start that fails after making the
    // context does.
    ~CallbackContext() {
        if (onDeinit) onDeinit();
    }
};

// One inotify descriptor with its watches; it holds its context as long as it lives.
struct Stream {
    platform::InotifyTree tree;
    std::shared_ptr<CallbackContext> context;
};

// State of one watch. It may outlive its stream: after teardown the stream is null, which is how
// onReadable and a second teardown see that the watch is over.
struct StreamStorage {
    std::unique_ptr<Stream> stream;
    std::shared_ptr<CallbackContext> context;
    std::function<void(Operation)> onOperation;
    bool started = false;
    // Cleared at once by a stop, even when the teardown itself has to wait, so nothing more is
    // delivered in between.
    bool active = false;
    bool cleanupScheduled = false;
    bool limitTold = false;
};

void tell(const StreamStorage& storage, Operation operation) {
    if (storage.onOperation) storage.onOperation(operation);
}

} // namespace

// Everything here is read and written on the watcher's queue only.
struct VaultDirectoryWatcher::Core {
    double latency = 0;
    std::shared_ptr<VaultWatcherQueue> queue;
    TestFault testFault = TestFault::none;
    std::function<void()> onContextDeinit;
    std::function<void(StreamOperation)> onStreamOperation;
    std::function<void(const QString&)> onWatchLimit;
    std::shared_ptr<StreamStorage> storage;
    // Null whenever no delivery is wanted; a stop clears it before the stream is gone.
    std::function<void()> onChange;
};

namespace {

using Core = VaultDirectoryWatcher::Core;

// Does nothing the second time, so a queued teardown may follow a direct one. The reader and the
// timer are registered under the stream's address and must go before the descriptor is closed and
// that address is freed for another stream.
void teardown(VaultWatcherQueue& queue, StreamStorage& storage) {
    if (!storage.stream) return;
    storage.active = false;
    Stream* stream = storage.stream.get();
    if (storage.started) {
        tell(storage, Operation::stop);
        queue.clearReader(stream);
        queue.clearTimer(stream);
    }
    tell(storage, Operation::invalidate);
    stream->tree.removeWatches();
    tell(storage, Operation::release);
    stream->tree.close();
    storage.stream.reset();
}

void stopOnQueue(const std::shared_ptr<Core>& core) {
    core->onChange = nullptr;
    const std::shared_ptr<StreamStorage> storage = core->storage;
    if (!storage) return;
    storage->active = false;
    if (storage->context->callbackDepth < 1) {
        teardown(*core->queue, *storage);
        core->storage.reset();
        return;
    }
    // Called from inside the handler: the stream must outlive the delivery on the stack.
    if (storage->cleanupScheduled) return;
    storage->cleanupScheduled = true;
    // The block owns the storage and the queue but not the core, so the teardown still happens
    // after the watcher has been destroyed. A start that got onto the queue first may have
    // installed a new storage, which the comparison leaves alone.
    core->queue->async([storage, weak = std::weak_ptr<Core>(core), queue = core->queue] {
        teardown(*queue, *storage);
        if (const auto current = weak.lock(); current && current->storage == storage)
            current->storage.reset();
    });
}

// limitTold is set before the call and the handler is copied, so the handler may stop the watch or
// replace itself without being told twice.
void tellWatchLimit(const std::shared_ptr<Core>& core, StreamStorage& storage, const QString& folder) {
    if (storage.limitTold || !storage.active) return;
    storage.limitTold = true;
    if (const auto handler = core->onWatchLimit) handler(folder);
}

// Calls the handler only if this context still belongs to the current, active watch; a delivery
// for a replaced one is dropped. The local strong pointer keeps the counter alive even if the
// handler releases the watcher.
void deliver(const std::weak_ptr<CallbackContext>& weakContext) {
    const std::shared_ptr<CallbackContext> context = weakContext.lock();
    if (!context) return;
    ++context->callbackDepth;
    if (const auto core = context->watcher.lock(); core && core->storage &&
                                                   core->storage->context == context &&
                                                   core->storage->active && core->onChange) {
        // A copy: stop() inside the handler clears the stored one while it runs.
        const auto handler = core->onChange;
        try {
            handler();
        } catch (...) {
            // The handler's own failure must not end the watch of everything else.
        }
    }
    // Reached after a throwing handler too; a depth left at 1 would make the next start throw
    // busy.
    --context->callbackDepth;
}

void onReadable(const std::weak_ptr<Core>& weakCore, const std::weak_ptr<StreamStorage>& weakStorage) {
    const auto core = weakCore.lock();
    const auto storage = weakStorage.lock();
    if (!core || !storage || !storage->stream) return;
    Stream* stream = storage->stream.get();
    const platform::InotifyTree::Batch batch = stream->tree.read();
    if (batch.unwatched) {
        tellWatchLimit(core, *storage, *batch.unwatched);
        // The owner may have stopped, restarted or released the watcher from that handler.
        if (storage->stream.get() != stream || !storage->active) return;
    }
    // An armed timer is not moved by later changes, so steady activity cannot postpone the call.
    // With a latency of 0.5, changes at 0.0 s and 0.3 s give one call at about 0.5 s, and a change
    // at 0.6 s opens a new window.
    if (batch.changed && !core->queue->timerArmed(stream)) {
        const auto delay =
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(core->latency));
        core->queue->setTimer(
            stream, Clock::now() + delay,
            [context = std::weak_ptr<CallbackContext>(stream->context)] { deliver(context); });
    }
}

bool isWatchableRoot(const QString& root) {
    return !root.isEmpty() && QDir::isAbsolutePath(root) && platform::FileSystem::isDirectory(root);
}

void startOnQueue(const std::shared_ptr<Core>& core, const QString& root, std::function<void()> onChange) {
    // Checked before anything is touched, so a refused start leaves the running watch as it was.
    // The watch-limit handler does not raise the depth, so a start from there is accepted.
    if (core->storage && core->storage->context->callbackDepth != 0)
        throw VaultWatcherError(VaultWatcherError::Kind::busy);
    // The old watch ends before the new root is checked: after invalidRoot, createFailed or
    // startFailed nothing is being watched.
    stopOnQueue(core);
    if (!isWatchableRoot(root)) throw VaultWatcherError(VaultWatcherError::Kind::invalidRoot);

    auto context = std::make_shared<CallbackContext>();
    context->watcher = core;
    context->onDeinit = core->onContextDeinit;
    if (core->testFault == VaultDirectoryWatcher::TestFault::create)
        throw VaultWatcherError(VaultWatcherError::Kind::createFailed);

    auto stream = std::make_unique<Stream>();
    stream->context = context;
    std::optional<QString> unwatched;
    try {
        // A folder below the root that could not be watched comes back as a value and the start
        // goes on; only a FileError ends it.
        unwatched = stream->tree.open(root);
    } catch (const platform::FileError&) {
        throw VaultWatcherError(VaultWatcherError::Kind::createFailed);
    }

    auto storage = std::make_shared<StreamStorage>();
    Stream* raw = stream.get();
    storage->stream = std::move(stream);
    storage->context = context;
    storage->onOperation = core->onStreamOperation;
    core->storage = storage;
    core->onChange = std::move(onChange);

    // started is still false here, so this teardown tells invalidate and release but no stop.
    if (core->testFault == VaultDirectoryWatcher::TestFault::start) {
        core->onChange = nullptr;
        teardown(*core->queue, *storage);
        core->storage.reset();
        throw VaultWatcherError(VaultWatcherError::Kind::startFailed);
    }
    // Strong references here would form a ring, since the core owns the queue that keeps this
    // callback.
    core->queue->setReader(
        raw, raw->tree.descriptor(),
        [weakCore = std::weak_ptr<Core>(core), weakStorage = std::weak_ptr<StreamStorage>(storage)] {
            onReadable(weakCore, weakStorage);
        });
    storage->started = true;
    storage->active = true;
    if (unwatched) {
        // Told after start() returns, so an owner's handler never runs inside its own start call.
        core->queue->async([weakCore = std::weak_ptr<Core>(core),
                            weakStorage = std::weak_ptr<StreamStorage>(storage), folder = *unwatched] {
            const auto current = weakCore.lock();
            const auto storage = weakStorage.lock();
            if (current && storage && current->storage == storage) tellWatchLimit(current, *storage, folder);
        });
    }
}

} // namespace

VaultDirectoryWatcher::VaultDirectoryWatcher(double latency)
    : m_latency(latency)
    , m_queue(VaultWatcherQueue::start("sorvel.watcher"))
    , m_core(std::make_shared<Core>()) {
    m_core->latency = latency;
    m_core->queue = m_queue;
}

VaultDirectoryWatcher::~VaultDirectoryWatcher() {
    // Waits its turn on the queue and clears onChange, so no new handler call can begin
    // afterwards.
    m_queue->sync([core = m_core] { stopOnQueue(core); });
    // Queued teardowns see the watcher gone through their weak reference.
    m_core.reset();
    m_queue->finish();
}

// References may be captured because sync returns only after the block has run. The root is
// normalised first: "/notes/a/../b/" is watched as "/notes/b".
void VaultDirectoryWatcher::start(const QString& root, std::function<void()> onChange) {
    m_queue->sync(
        [this, &root, &onChange] { startOnQueue(m_core, QDir::cleanPath(root), std::move(onChange)); });
}

void VaultDirectoryWatcher::stop() {
    m_queue->sync([this] { stopOnQueue(m_core); });
}

// Read at the moment of telling, so a new handler also serves a watch already running.
void VaultDirectoryWatcher::setOnWatchLimit(std::function<void(const QString&)> handler) {
    m_queue->sync([this, &handler] { m_core->onWatchLimit = std::move(handler); });
}

void VaultDirectoryWatcher::setTestFault(TestFault fault) {
    m_queue->sync([this, fault] { m_core->testFault = fault; });
}

// Copied into the context at start, as the stream observer is into the storage: a change reaches
// the next watch, not the running one.
void VaultDirectoryWatcher::setOnContextDeinit(std::function<void()> handler) {
    m_queue->sync([this, &handler] { m_core->onContextDeinit = std::move(handler); });
}

void VaultDirectoryWatcher::setOnStreamOperation(std::function<void(StreamOperation)> handler) {
    m_queue->sync([this, &handler] { m_core->onStreamOperation = std::move(handler); });
}

} // namespace sorvel::vault

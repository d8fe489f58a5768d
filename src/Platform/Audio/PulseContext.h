#pragma once

#include "PulseClient.h"
#include "PulseDevice.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <pulse/context.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>
#include <unordered_map>
#include <vector>

namespace sorvel::platform {

class PulseContext;

// What a subscription reports: a thing of the server that came, changed or went.
struct PulseEvent {
    enum class Facility { sink, source, sinkInput, sourceOutput, module, client, server, card, other };
    enum class Type { added, changed, removed };

    Facility facility = Facility::other;
    Type type = Type::changed;
    uint32_t index = 0;
};

namespace detail {

// One libpulse operation in flight. The context owns it until its answer (or its cancellation),
// so libpulse's userdata is never memory that a caller gave up.
struct PulseRequest {
    virtual ~PulseRequest() = default;
    class PulseRequests* registry = nullptr;
    pa_operation* operation = nullptr;
    uint64_t group = 0;
};

// Requests libpulse has not answered yet. Used under the loop's lock only.
class PulseRequests {
public:
    template <typename T>
    T* adopt(std::unique_ptr<T> request, uint64_t group) {
        T* raw = request.get();
        raw->registry = this;
        raw->group = group;
        m_items.emplace(raw, std::move(request));
        return raw;
    }
    // The request once it is answered (nothing when it was cancelled meanwhile).
    template <typename T>
    std::unique_ptr<T> release(T* request) {
        auto node = m_items.extract(request);
        if (node.empty()) return nullptr;
        finish(*node.mapped(), false);
        return std::unique_ptr<T>(static_cast<T*>(node.mapped().release()));
    }
    // Cancels the group's operations: their callbacks never run.
    void cancel(uint64_t group);
    void clear();

private:
    static void finish(PulseRequest& request, bool cancel);
    std::unordered_map<PulseRequest*, std::unique_ptr<PulseRequest>> m_items;
};

} // namespace detail

// The process's connection to the PulseAudio (or pipewire-pulse) server, with its own threaded
// main loop: one for everyone (shared()), made again once the server went away. libpulse calls
// back on the loop thread with the loop's lock held. The blocking calls wait at most their
// time-out and cancel what they asked for when it runs out, so a late answer lands nowhere; they
// may be made from any thread but the loop's own. The server is the one libpulse finds
// (PULSE_SERVER, then the usual places); never autospawned.
class PulseContext {
    struct Made {};

public:
    using Timeout = std::chrono::milliseconds;
    static constexpr Timeout defaultTimeout = std::chrono::seconds(2);

    // The shared connection; throws PulseError when no server answers in time.
    static std::shared_ptr<PulseContext> shared(Timeout timeout = defaultTimeout);

    PulseContext(Made, const QString& clientName, Timeout timeout);
    // Must not run on the loop thread.
    ~PulseContext();
    PulseContext(const PulseContext&) = delete;
    PulseContext& operator=(const PulseContext&) = delete;

    // Holds the loop's lock (a recursive one); does nothing on the loop thread, which holds it.
    class Lock {
    public:
        explicit Lock(const PulseContext& owner);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pa_threaded_mainloop* m_mainloop;
        bool m_held;
    };

    // Requests started for one owner, cancelled together when it stops or goes, so no answer
    // reaches an owner that is gone.
    class Requests {
    public:
        explicit Requests(const PulseContext& pulse);
        ~Requests();
        Requests(const Requests&) = delete;
        Requests& operator=(const Requests&) = delete;
        void cancel();
        [[nodiscard]] uint64_t id() const { return m_id; }

    private:
        const PulseContext& m_pulse;
        uint64_t m_id;
    };

    // A handler registered with the context; once the watch is gone it is never called again.
    class Watch {
    public:
        explicit Watch(std::function<void()> remove)
            : m_remove(std::move(remove)) {}
        ~Watch() { m_remove(); }
        Watch(const Watch&) = delete;
        Watch& operator=(const Watch&) = delete;

    private:
        std::function<void()> m_remove;
    };

    using EventHandler = std::function<void(const PulseEvent&)>;

    [[nodiscard]] pa_threaded_mainloop* mainloop() const { return m_mainloop; }
    [[nodiscard]] pa_context* context() const { return m_context; }
    [[nodiscard]] bool inLoopThread() const;
    [[nodiscard]] bool isReady() const;

    // Blocking introspection; throws PulseError on failure, a lost connection or the time-out.
    [[nodiscard]] PulseServerInfo serverInfo(Timeout timeout = defaultTimeout) const;
    [[nodiscard]] std::vector<PulseDevice> devices(PulseDevice::Kind kind,
                                                   Timeout timeout = defaultTimeout) const;
    // The source a microphone would record from (never a monitor), or nothing.
    [[nodiscard]] std::optional<PulseDevice> defaultMicrophone(Timeout timeout = defaultTimeout) const;
    [[nodiscard]] std::optional<PulseDevice> defaultOutput(Timeout timeout = defaultTimeout) const;
    [[nodiscard]] std::vector<PulseClient> clients(Timeout timeout = defaultTimeout) const;
    [[nodiscard]] std::vector<PulseSinkInput> sinkInputs(Timeout timeout = defaultTimeout) const;

    // Asynchronous forms, called with the lock held (or on the loop thread); done runs on the
    // loop thread and gets nothing when the request fails. Throws PulseError when it cannot ask.
    void requestServerInfo(std::function<void(std::optional<PulseServerInfo>)> done,
                           const Requests* group = nullptr) const;
    void requestDevices(PulseDevice::Kind kind,
                        std::function<void(std::optional<std::vector<PulseDevice>>)> done,
                        const Requests* group = nullptr) const;
    void requestSink(uint32_t index, std::function<void(std::optional<PulseDevice>)> done,
                     const Requests* group = nullptr) const;
    void requestSinkInput(uint32_t index, std::function<void(std::optional<PulseSinkInput>)> done,
                          const Requests* group = nullptr) const;
    void requestSinkInputs(std::function<void(std::optional<std::vector<PulseSinkInput>>)> done,
                           const Requests* group = nullptr) const;
    void requestSourceOutputs(std::function<void(std::optional<std::vector<PulseSourceOutput>>)> done,
                              const Requests* group = nullptr) const;

    // Server events of the facilities go to handler on the loop thread. Blocking.
    [[nodiscard]] std::unique_ptr<Watch> subscribe(std::vector<PulseEvent::Facility> facilities,
                                                   EventHandler handler, Timeout timeout = defaultTimeout);
    // Told on the loop thread when the connection fails or ends after it was made.
    [[nodiscard]] std::unique_ptr<Watch> watchLoss(std::function<void()> handler);

    // Runs start under the lock; it begins requests in the group given to it, one of which calls
    // finished when it is over. Waits for that, the time-out or a lost connection; the last two
    // cancel the group's requests and throw PulseError.
    void await(const std::function<void(const Requests& group, std::function<void()> finished)>& start,
               Timeout timeout, const char* step) const;

private:
    struct EventWatcher;
    struct LossWatcher;

    static void onState(pa_context* context, void* self);
    static void onEvent(pa_context* context, pa_subscription_event_type_t event, uint32_t index, void* self);
    void waitUntil(const std::function<bool()>& condition, Timeout timeout, const char* step) const;
    void release();
    [[nodiscard]] uint64_t newGroup() const;

    pa_threaded_mainloop* m_mainloop = nullptr;
    pa_context* m_context = nullptr;
    // Under the loop's lock.
    std::vector<std::shared_ptr<EventWatcher>> m_eventWatchers;
    std::vector<std::shared_ptr<LossWatcher>> m_lossWatchers;
    unsigned m_subscribed = 0;
    mutable detail::PulseRequests m_requests;
    mutable uint64_t m_groups = 0;
};

} // namespace sorvel::platform

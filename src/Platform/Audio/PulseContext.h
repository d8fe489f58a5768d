#pragma once

#include "PulseDevice.h"

#include <chrono>
#include <functional>
#include <memory>
#include <pulse/context.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>
#include <unordered_map>

namespace sorvel::platform {

namespace detail {

struct PulseRequest {
    virtual ~PulseRequest() = default;
    class PulseRequests* registry = nullptr;
};

// Requests libpulse has not answered yet: a lost connection drops them without a callback, so
// the context frees them when it closes. Used under the loop's lock only.
class PulseRequests {
public:
    template <typename T>
    T* adopt(std::unique_ptr<T> request) {
        T* raw = request.get();
        raw->registry = this;
        m_items.emplace(raw, std::move(request));
        return raw;
    }
    template <typename T>
    std::unique_ptr<T> release(T* request) {
        auto node = m_items.extract(request);
        return std::unique_ptr<T>(node.empty() ? nullptr : static_cast<T*>(node.mapped().release()));
    }
    void clear() { m_items.clear(); }

private:
    std::unordered_map<PulseRequest*, std::unique_ptr<PulseRequest>> m_items;
};

} // namespace detail

// One connection to the PulseAudio (or pipewire-pulse) server with its own threaded main loop,
// made in the constructor and closed in the destructor. libpulse calls back on the loop thread
// with the loop's lock held. The blocking calls wait at most their time-out and may be made from
// any thread but the loop's own (that would deadlock: use the request forms there).
// The server is the one libpulse finds (PULSE_SERVER, then the usual places); never autospawned.
class PulseContext {
public:
    using Timeout = std::chrono::milliseconds;
    static constexpr Timeout defaultTimeout = std::chrono::seconds(2);
    using EventHandler = std::function<void(pa_subscription_event_type_t event, uint32_t index)>;
    using StateHandler = std::function<void(pa_context_state_t state)>;

    // Throws PulseError when no server answers in time.
    explicit PulseContext(const QString& clientName, Timeout timeout = defaultTimeout);
    // Must not run on the loop thread.
    ~PulseContext();
    PulseContext(const PulseContext&) = delete;
    PulseContext& operator=(const PulseContext&) = delete;

    // Holds the loop's lock for direct libpulse calls; does nothing on the loop thread, which
    // already holds it.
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

    // Asynchronous forms, called with the lock held (or on the loop thread); done runs on the
    // loop thread and gets nothing when the request fails.
    void requestServerInfo(std::function<void(std::optional<PulseServerInfo>)> done) const;
    void requestDevices(PulseDevice::Kind kind,
                        std::function<void(std::optional<std::vector<PulseDevice>>)> done) const;

    // Server events of the mask go to handler on the loop thread; replaces an earlier handler.
    void subscribe(pa_subscription_mask_t mask, EventHandler handler, Timeout timeout = defaultTimeout);
    // Told on the loop thread when the connection fails or ends after it was made.
    void setStateHandler(StateHandler handler);

    // Runs start under the lock; it begins an operation that calls finished when it is over.
    // Waits for that, the time-out or a lost connection (the last two throw PulseError).
    void await(const std::function<void(std::function<void()> finished)>& start, Timeout timeout,
               const char* step) const;

private:
    static void onState(pa_context* context, void* self);
    static void onEvent(pa_context* context, pa_subscription_event_type_t event, uint32_t index, void* self);
    void waitUntil(const std::function<bool()>& condition, Timeout timeout, const char* step) const;
    void release();

    pa_threaded_mainloop* m_mainloop = nullptr;
    pa_context* m_context = nullptr;
    EventHandler m_events;
    StateHandler m_stateHandler;
    mutable detail::PulseRequests m_requests;
};

} // namespace sorvel::platform

#include "PulseContext.h"

#include "PulseError.h"

#include <algorithm>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/rtclock.h>
#include <pulse/timeval.h>

namespace sorvel::platform {
namespace {

constexpr int kTimedOut = PA_ERR_TIMEOUT;

bool gone(pa_context_state_t state) {
    return state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED;
}

QString textOrEmpty(const char* value) {
    return value ? QString::fromUtf8(value) : QString();
}

// A list of Info read into Items: an answer per item, then one with eol set.
template <typename Info, typename Item>
struct ListRequest : detail::PulseRequest {
    std::vector<Item> items;
    std::function<void(std::optional<std::vector<Item>>)> done;

    static void collect(pa_context*, const Info* info, int eol, void* userdata) {
        auto* request = static_cast<ListRequest*>(userdata);
        if (eol == 0 && info) {
            request->items.push_back(Item::from(*info));
            return;
        }
        const std::unique_ptr<ListRequest> owned = request->registry->release(request);
        if (!owned) return;
        if (eol < 0)
            owned->done(std::nullopt);
        else
            owned->done(std::move(owned->items));
    }
};

// One Info read into an Item.
template <typename Info, typename Item>
struct ItemRequest : detail::PulseRequest {
    std::optional<Item> item;
    std::function<void(std::optional<Item>)> done;

    static void collect(pa_context*, const Info* info, int eol, void* userdata) {
        auto* request = static_cast<ItemRequest*>(userdata);
        if (eol == 0 && info) {
            request->item = Item::from(*info);
            return;
        }
        if (const std::unique_ptr<ItemRequest> owned = request->registry->release(request))
            owned->done(std::move(owned->item));
    }
};

struct ServerRequest : detail::PulseRequest {
    std::function<void(std::optional<PulseServerInfo>)> done;

    static void answer(pa_context*, const pa_server_info* info, void* userdata) {
        auto* request = static_cast<ServerRequest*>(userdata);
        const std::unique_ptr<ServerRequest> owned = request->registry->release(request);
        if (!owned) return;
        if (!info) return owned->done(std::nullopt);
        owned->done(PulseServerInfo{textOrEmpty(info->default_sink_name),
                                    textOrEmpty(info->default_source_name), textOrEmpty(info->server_name),
                                    textOrEmpty(info->server_version)});
    }
};

struct SuccessRequest : detail::PulseRequest {
    std::function<void(int)> done;

    static void answer(pa_context*, int success, void* userdata) {
        auto* request = static_cast<SuccessRequest*>(userdata);
        if (const std::unique_ptr<SuccessRequest> owned = request->registry->release(request))
            owned->done(success);
    }
};

// Starts an operation for a new request that the context owns until it is answered or
// cancelled; without an operation the request is dropped again.
template <typename Request, typename Start>
void begin(pa_context* context, detail::PulseRequests& requests, decltype(Request::done) done,
           const PulseContext::Requests* group, Start start, const char* step) {
    auto request = std::make_unique<Request>();
    request->done = std::move(done);
    Request* raw = requests.adopt(std::move(request), group ? group->id() : 0);
    pa_operation* operation = start(raw);
    if (!operation) {
        requests.release(raw);
        throw PulseError(pa_context_errno(context), QString::fromLatin1(step));
    }
    raw->operation = operation;
}

void wake(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* mainloop) {
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(mainloop), 0);
}

PulseEvent::Facility facilityOf(unsigned facility) {
    using F = PulseEvent::Facility;
    switch (facility) {
    case PA_SUBSCRIPTION_EVENT_SINK:
        return F::sink;
    case PA_SUBSCRIPTION_EVENT_SOURCE:
        return F::source;
    case PA_SUBSCRIPTION_EVENT_SINK_INPUT:
        return F::sinkInput;
    case PA_SUBSCRIPTION_EVENT_SOURCE_OUTPUT:
        return F::sourceOutput;
    case PA_SUBSCRIPTION_EVENT_MODULE:
        return F::module;
    case PA_SUBSCRIPTION_EVENT_CLIENT:
        return F::client;
    case PA_SUBSCRIPTION_EVENT_SERVER:
        return F::server;
    case PA_SUBSCRIPTION_EVENT_CARD:
        return F::card;
    default:
        return F::other;
    }
}

unsigned maskOf(PulseEvent::Facility facility) {
    using F = PulseEvent::Facility;
    switch (facility) {
    case F::sink:
        return PA_SUBSCRIPTION_MASK_SINK;
    case F::source:
        return PA_SUBSCRIPTION_MASK_SOURCE;
    case F::sinkInput:
        return PA_SUBSCRIPTION_MASK_SINK_INPUT;
    case F::sourceOutput:
        return PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT;
    case F::module:
        return PA_SUBSCRIPTION_MASK_MODULE;
    case F::client:
        return PA_SUBSCRIPTION_MASK_CLIENT;
    case F::server:
        return PA_SUBSCRIPTION_MASK_SERVER;
    case F::card:
        return PA_SUBSCRIPTION_MASK_CARD;
    case F::other:
        return 0;
    }
    return 0;
}

} // namespace

namespace detail {

void PulseRequests::finish(PulseRequest& request, bool cancel) {
    if (!request.operation) return;
    if (cancel) pa_operation_cancel(request.operation);
    pa_operation_unref(request.operation);
    request.operation = nullptr;
}

void PulseRequests::cancel(uint64_t group) {
    for (auto it = m_items.begin(); it != m_items.end();) {
        if (it->first->group != group) {
            ++it;
            continue;
        }
        finish(*it->second, true);
        it = m_items.erase(it);
    }
}

void PulseRequests::clear() {
    for (auto& [raw, request] : m_items)
        finish(*request, true);
    m_items.clear();
}

} // namespace detail

struct PulseContext::EventWatcher {
    unsigned mask;
    EventHandler handler;
    bool active = true;
};

struct PulseContext::LossWatcher {
    std::function<void()> handler;
    bool active = true;
};

PulseContext::Lock::Lock(const PulseContext& owner)
    : m_mainloop(owner.m_mainloop)
    , m_held(!owner.inLoopThread()) {
    if (m_held) pa_threaded_mainloop_lock(m_mainloop);
}

PulseContext::Lock::~Lock() {
    if (m_held) pa_threaded_mainloop_unlock(m_mainloop);
}

PulseContext::Requests::Requests(const PulseContext& pulse)
    : m_pulse(pulse)
    , m_id(pulse.newGroup()) {}

PulseContext::Requests::~Requests() {
    cancel();
}

void PulseContext::Requests::cancel() {
    Lock lock(m_pulse);
    m_pulse.m_requests.cancel(m_id);
}

std::shared_ptr<PulseContext> PulseContext::shared(Timeout timeout) {
    static std::mutex lock;
    static std::weak_ptr<PulseContext> current;
    const std::lock_guard guard(lock);
    if (std::shared_ptr<PulseContext> pulse = current.lock(); pulse && pulse->isReady()) return pulse;
    auto pulse = std::make_shared<PulseContext>(Made{}, QStringLiteral("Sorvel"), timeout);
    current = pulse;
    return pulse;
}

PulseContext::PulseContext(Made, const QString& clientName, Timeout timeout) {
    m_mainloop = pa_threaded_mainloop_new();
    if (!m_mainloop) throw PulseError(PA_ERR_INTERNAL, QStringLiteral("main loop"));
    pa_threaded_mainloop_set_name(m_mainloop, "sorvel.pulse");
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_mainloop), clientName.toUtf8().constData());
    if (!m_context) {
        release();
        throw PulseError(PA_ERR_INTERNAL, QStringLiteral("context"));
    }
    pa_context_set_state_callback(m_context, &PulseContext::onState, this);
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        pa_threaded_mainloop_start(m_mainloop) < 0) {
        const int error = pa_context_errno(m_context);
        release();
        throw PulseError(error, QStringLiteral("connect"));
    }
    try {
        Lock lock(*this);
        waitUntil([this] { return pa_context_get_state(m_context) == PA_CONTEXT_READY; }, timeout, "connect");
    } catch (...) {
        release();
        throw;
    }
}

PulseContext::~PulseContext() {
    release();
}

void PulseContext::release() {
    if (m_context) {
        Lock lock(*this);
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
        m_requests.clear();
        pa_context_disconnect(m_context);
    }
    if (m_mainloop) pa_threaded_mainloop_stop(m_mainloop);
    m_requests.clear();
    m_eventWatchers.clear();
    m_lossWatchers.clear();
    if (m_context) pa_context_unref(m_context);
    if (m_mainloop) pa_threaded_mainloop_free(m_mainloop);
    m_context = nullptr;
    m_mainloop = nullptr;
}

bool PulseContext::inLoopThread() const {
    return pa_threaded_mainloop_in_thread(m_mainloop) != 0;
}

bool PulseContext::isReady() const {
    Lock lock(*this);
    return pa_context_get_state(m_context) == PA_CONTEXT_READY;
}

uint64_t PulseContext::newGroup() const {
    Lock lock(*this);
    return ++m_groups;
}

void PulseContext::onState(pa_context* context, void* self) {
    auto* owner = static_cast<PulseContext*>(self);
    const pa_context_state_t state = pa_context_get_state(context);
    pa_threaded_mainloop_signal(owner->m_mainloop, 0);
    if (!gone(state)) return;
    // Requests of a lost connection are never answered.
    owner->m_requests.clear();
    const std::vector<std::shared_ptr<LossWatcher>> watchers = owner->m_lossWatchers;
    for (const auto& watcher : watchers)
        if (watcher->active) watcher->handler();
}

void PulseContext::onEvent(pa_context*, pa_subscription_event_type_t event, uint32_t index, void* self) {
    auto* owner = static_cast<PulseContext*>(self);
    const unsigned facility = event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const unsigned type = event & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    const PulseEvent told{facilityOf(facility),
                          type == PA_SUBSCRIPTION_EVENT_NEW      ? PulseEvent::Type::added
                          : type == PA_SUBSCRIPTION_EVENT_REMOVE ? PulseEvent::Type::removed
                                                                 : PulseEvent::Type::changed,
                          index};
    const unsigned mask = maskOf(told.facility);
    // A copy: a handler may add or remove watchers.
    const std::vector<std::shared_ptr<EventWatcher>> watchers = owner->m_eventWatchers;
    for (const auto& watcher : watchers)
        if (watcher->active && (watcher->mask & mask)) watcher->handler(told);
}

// Called with the lock held, off the loop thread.
void PulseContext::waitUntil(const std::function<bool()>& condition, Timeout timeout,
                             const char* step) const {
    const pa_usec_t deadline = pa_rtclock_now() + pa_usec_t(timeout.count()) * PA_USEC_PER_MSEC;
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(m_mainloop);
    pa_time_event* alarm = pa_context_rttime_new(m_context, deadline, &wake, m_mainloop);
    int failure = 0;
    while (!condition()) {
        if (gone(pa_context_get_state(m_context))) {
            failure = pa_context_errno(m_context) ? pa_context_errno(m_context) : PA_ERR_CONNECTIONTERMINATED;
            break;
        }
        if (pa_rtclock_now() >= deadline) {
            failure = kTimedOut;
            break;
        }
        pa_threaded_mainloop_wait(m_mainloop);
    }
    if (alarm) api->time_free(alarm);
    if (failure) throw PulseError(failure, QString::fromLatin1(step));
}

void PulseContext::await(
    const std::function<void(const Requests& group, std::function<void()> finished)>& start, Timeout timeout,
    const char* step) const {
    if (inLoopThread())
        throw PulseError(PA_ERR_BADSTATE,
                         QString::fromLatin1(step) + QStringLiteral(" (blocking on the loop thread)"));
    const Requests group(*this);
    // Shared: finished may be kept by a handler past this wait.
    auto done = std::make_shared<bool>(false);
    Lock lock(*this);
    pa_threaded_mainloop* mainloop = m_mainloop;
    try {
        start(group, [done, mainloop] {
            *done = true;
            pa_threaded_mainloop_signal(mainloop, 0);
        });
        waitUntil([&] { return *done; }, timeout, step);
    } catch (...) {
        // Cancelled under the lock, so no answer arrives once this frame is gone.
        m_requests.cancel(group.id());
        throw;
    }
    m_requests.cancel(group.id());
}

template <typename T, typename Request>
static T ask(const PulseContext& pulse, PulseContext::Timeout timeout, const char* step, Request request) {
    std::optional<T> result;
    pulse.await(
        [&](const PulseContext::Requests& group, std::function<void()> finished) {
            request(
                [&result, finished](std::optional<T> answer) {
                    result = std::move(answer);
                    finished();
                },
                &group);
        },
        timeout, step);
    if (!result) throw PulseError(pa_context_errno(pulse.context()), QString::fromLatin1(step));
    return std::move(*result);
}

PulseServerInfo PulseContext::serverInfo(Timeout timeout) const {
    return ask<PulseServerInfo>(*this, timeout, "server info",
                                [this](auto done, const Requests* group) { requestServerInfo(done, group); });
}

std::vector<PulseDevice> PulseContext::devices(PulseDevice::Kind kind, Timeout timeout) const {
    return ask<std::vector<PulseDevice>>(
        *this, timeout, kind == PulseDevice::Kind::sink ? "sink list" : "source list",
        [this, kind](auto done, const Requests* group) { requestDevices(kind, done, group); });
}

std::vector<PulseClient> PulseContext::clients(Timeout timeout) const {
    return ask<std::vector<PulseClient>>(
        *this, timeout, "client list", [this](auto done, const Requests* group) {
            using Request = ListRequest<pa_client_info, PulseClient>;
            begin<Request>(
                m_context, m_requests, std::move(done), group,
                [this](Request* raw) {
                    return pa_context_get_client_info_list(m_context, &Request::collect, raw);
                },
                "client list");
        });
}

std::vector<PulseSinkInput> PulseContext::sinkInputs(Timeout timeout) const {
    return ask<std::vector<PulseSinkInput>>(
        *this, timeout, "sink input list",
        [this](auto done, const Requests* group) { requestSinkInputs(done, group); });
}

std::optional<PulseDevice> PulseContext::defaultMicrophone(Timeout timeout) const {
    const PulseServerInfo server = serverInfo(timeout);
    return PulseDevice::microphone(server.defaultSourceName, devices(PulseDevice::Kind::source, timeout));
}

std::optional<PulseDevice> PulseContext::defaultOutput(Timeout timeout) const {
    const PulseServerInfo server = serverInfo(timeout);
    for (PulseDevice& sink : devices(PulseDevice::Kind::sink, timeout)) {
        if (sink.name == server.defaultSinkName) return std::move(sink);
    }
    return std::nullopt;
}

void PulseContext::requestServerInfo(std::function<void(std::optional<PulseServerInfo>)> done,
                                     const Requests* group) const {
    begin<ServerRequest>(
        m_context, m_requests, std::move(done), group,
        [this](ServerRequest* raw) {
            return pa_context_get_server_info(m_context, &ServerRequest::answer, raw);
        },
        "server info");
}

void PulseContext::requestDevices(PulseDevice::Kind kind,
                                  std::function<void(std::optional<std::vector<PulseDevice>>)> done,
                                  const Requests* group) const {
    if (kind == PulseDevice::Kind::sink) {
        using Request = ListRequest<pa_sink_info, PulseDevice>;
        begin<Request>(
            m_context, m_requests, std::move(done), group,
            [this](Request* raw) { return pa_context_get_sink_info_list(m_context, &Request::collect, raw); },
            "sink list");
        return;
    }
    using Request = ListRequest<pa_source_info, PulseDevice>;
    begin<Request>(
        m_context, m_requests, std::move(done), group,
        [this](Request* raw) { return pa_context_get_source_info_list(m_context, &Request::collect, raw); },
        "source list");
}

void PulseContext::requestSink(uint32_t index, std::function<void(std::optional<PulseDevice>)> done,
                               const Requests* group) const {
    using Request = ItemRequest<pa_sink_info, PulseDevice>;
    begin<Request>(
        m_context, m_requests, std::move(done), group,
        [this, index](Request* raw) {
            return pa_context_get_sink_info_by_index(m_context, index, &Request::collect, raw);
        },
        "sink");
}

void PulseContext::requestSinkInput(uint32_t index, std::function<void(std::optional<PulseSinkInput>)> done,
                                    const Requests* group) const {
    using Request = ItemRequest<pa_sink_input_info, PulseSinkInput>;
    begin<Request>(
        m_context, m_requests, std::move(done), group,
        [this, index](Request* raw) {
            return pa_context_get_sink_input_info(m_context, index, &Request::collect, raw);
        },
        "sink input");
}

void PulseContext::requestSinkInputs(std::function<void(std::optional<std::vector<PulseSinkInput>>)> done,
                                     const Requests* group) const {
    using Request = ListRequest<pa_sink_input_info, PulseSinkInput>;
    begin<Request>(
        m_context, m_requests, std::move(done), group,
        [this](Request* raw) {
            return pa_context_get_sink_input_info_list(m_context, &Request::collect, raw);
        },
        "sink input list");
}

void PulseContext::requestSourceOutputs(std::function<void(std::optional<std::vector<PulseSourceOutput>>)> done,
                                        const Requests* group) const {
    using Request = ListRequest<pa_source_output_info, PulseSourceOutput>;
    begin<Request>(
        m_context, m_requests, std::move(done), group,
        [this](Request* raw) {
            return pa_context_get_source_output_info_list(m_context, &Request::collect, raw);
        },
        "source output list");
}

std::unique_ptr<PulseContext::Watch> PulseContext::subscribe(std::vector<PulseEvent::Facility> facilities,
                                                             EventHandler handler, Timeout timeout) {
    unsigned mask = 0;
    for (const PulseEvent::Facility facility : facilities)
        mask |= maskOf(facility);
    auto watcher = std::make_shared<EventWatcher>(EventWatcher{mask, std::move(handler)});
    int success = 1;
    auto forget = [this, watcher] {
        Lock lock(*this);
        watcher->active = false;
        std::erase(m_eventWatchers, watcher);
    };
    try {
        await(
            [&](const Requests& group, std::function<void()> finished) {
                m_eventWatchers.push_back(watcher);
                pa_context_set_subscribe_callback(m_context, &PulseContext::onEvent, this);
                const unsigned wanted = m_subscribed | mask;
                if (wanted == m_subscribed) return finished();
                m_subscribed = wanted;
                begin<SuccessRequest>(
                    m_context, m_requests,
                    [&success, finished](int ok) {
                        success = ok;
                        finished();
                    },
                    &group,
                    [this, wanted](SuccessRequest* raw) {
                        return pa_context_subscribe(m_context, pa_subscription_mask_t(wanted),
                                                    &SuccessRequest::answer, raw);
                    },
                    "subscribe");
            },
            timeout, "subscribe");
    } catch (...) {
        forget();
        throw;
    }
    if (!success) {
        forget();
        throw PulseError(pa_context_errno(m_context), QStringLiteral("subscribe"));
    }
    return std::make_unique<Watch>(forget);
}

std::unique_ptr<PulseContext::Watch> PulseContext::watchLoss(std::function<void()> handler) {
    auto watcher = std::make_shared<LossWatcher>(LossWatcher{std::move(handler)});
    {
        Lock lock(*this);
        m_lossWatchers.push_back(watcher);
    }
    return std::make_unique<Watch>([this, watcher] {
        Lock lock(*this);
        watcher->active = false;
        std::erase(m_lossWatchers, watcher);
    });
}

} // namespace sorvel::platform

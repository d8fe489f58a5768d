#include "PulseContext.h"

#include "PulseError.h"

#include <memory>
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

template <typename Info>
struct ListRequest : detail::PulseRequest {
    std::vector<PulseDevice> devices;
    std::function<void(std::optional<std::vector<PulseDevice>>)> done;

    static void collect(pa_context*, const Info* info, int eol, void* userdata) {
        auto* request = static_cast<ListRequest*>(userdata);
        if (eol == 0 && info) {
            request->devices.push_back(PulseDevice::from(*info));
            return;
        }
        const std::unique_ptr<ListRequest> owned = request->registry->release(request);
        if (!owned) return;
        if (eol < 0)
            owned->done(std::nullopt);
        else
            owned->done(std::move(owned->devices));
    }
};

struct ServerRequest : detail::PulseRequest {
    std::function<void(std::optional<PulseServerInfo>)> done;

    static void answer(pa_context*, const pa_server_info* info, void* userdata) {
        auto* request = static_cast<ServerRequest*>(userdata);
        const std::unique_ptr<ServerRequest> owned = request->registry->release(request);
        if (!owned) return;
        if (!info) return owned->done(std::nullopt);
        auto text = [](const char* value) { return value ? QString::fromUtf8(value) : QString(); };
        owned->done(PulseServerInfo{text(info->default_sink_name), text(info->default_source_name),
                                    text(info->server_name), text(info->server_version)});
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

void finishOperation(pa_operation* operation, pa_context* context, const char* step) {
    if (!operation) throw PulseError(pa_context_errno(context), QString::fromLatin1(step));
    pa_operation_unref(operation);
}

void wake(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* mainloop) {
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(mainloop), 0);
}

} // namespace

PulseContext::Lock::Lock(const PulseContext& owner)
    : m_mainloop(owner.m_mainloop)
    , m_held(!owner.inLoopThread()) {
    if (m_held) pa_threaded_mainloop_lock(m_mainloop);
}

PulseContext::Lock::~Lock() {
    if (m_held) pa_threaded_mainloop_unlock(m_mainloop);
}

PulseContext::PulseContext(const QString& clientName, Timeout timeout) {
    m_mainloop = pa_threaded_mainloop_new();
    if (!m_mainloop) throw PulseError(PA_ERR_INTERNAL, QStringLiteral("main loop"));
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
        {
            Lock lock(*this);
            pa_context_set_state_callback(m_context, nullptr, nullptr);
            pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
            pa_context_disconnect(m_context);
        }
    }
    if (m_mainloop) pa_threaded_mainloop_stop(m_mainloop);
    m_requests.clear();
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

void PulseContext::onState(pa_context* context, void* self) {
    auto* owner = static_cast<PulseContext*>(self);
    const pa_context_state_t state = pa_context_get_state(context);
    pa_threaded_mainloop_signal(owner->m_mainloop, 0);
    if (gone(state) && owner->m_stateHandler) owner->m_stateHandler(state);
}

void PulseContext::onEvent(pa_context*, pa_subscription_event_type_t event, uint32_t index, void* self) {
    auto* owner = static_cast<PulseContext*>(self);
    if (owner->m_events) owner->m_events(event, index);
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

void PulseContext::await(const std::function<void(std::function<void()> finished)>& start, Timeout timeout,
                         const char* step) const {
    if (inLoopThread())
        throw PulseError(PA_ERR_BADSTATE,
                         QString::fromLatin1(step) + QStringLiteral(" (blocking on the loop thread)"));
    // Shared, so an answer arriving after the time-out writes into live memory.
    auto done = std::make_shared<bool>(false);
    Lock lock(*this);
    pa_threaded_mainloop* mainloop = m_mainloop;
    start([done, mainloop] {
        *done = true;
        pa_threaded_mainloop_signal(mainloop, 0);
    });
    waitUntil([&] { return *done; }, timeout, step);
}

PulseServerInfo PulseContext::serverInfo(Timeout timeout) const {
    auto result = std::make_shared<std::optional<PulseServerInfo>>();
    await(
        [&](std::function<void()> finished) {
            requestServerInfo([result, finished](std::optional<PulseServerInfo> info) {
                *result = std::move(info);
                finished();
            });
        },
        timeout, "server info");
    if (!*result) throw PulseError(pa_context_errno(m_context), QStringLiteral("server info"));
    return **result;
}

std::vector<PulseDevice> PulseContext::devices(PulseDevice::Kind kind, Timeout timeout) const {
    auto result = std::make_shared<std::optional<std::vector<PulseDevice>>>();
    await(
        [&](std::function<void()> finished) {
            requestDevices(kind, [result, finished](std::optional<std::vector<PulseDevice>> list) {
                *result = std::move(list);
                finished();
            });
        },
        timeout, kind == PulseDevice::Kind::sink ? "sink list" : "source list");
    if (!*result) throw PulseError(pa_context_errno(m_context), QStringLiteral("device list"));
    return std::move(**result);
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

void PulseContext::requestServerInfo(std::function<void(std::optional<PulseServerInfo>)> done) const {
    auto request = std::make_unique<ServerRequest>();
    request->done = std::move(done);
    ServerRequest* raw = m_requests.adopt(std::move(request));
    pa_operation* operation = pa_context_get_server_info(m_context, &ServerRequest::answer, raw);
    if (!operation) m_requests.release(raw);
    finishOperation(operation, m_context, "server info");
}

template <typename Info, typename Start>
static pa_operation* startList(detail::PulseRequests& requests, Start start, pa_context* context,
                               std::function<void(std::optional<std::vector<PulseDevice>>)> done) {
    auto request = std::make_unique<ListRequest<Info>>();
    request->done = std::move(done);
    ListRequest<Info>* raw = requests.adopt(std::move(request));
    pa_operation* operation = start(context, &ListRequest<Info>::collect, raw);
    if (!operation) requests.release(raw);
    return operation;
}

void PulseContext::requestDevices(PulseDevice::Kind kind,
                                  std::function<void(std::optional<std::vector<PulseDevice>>)> done) const {
    pa_operation* operation =
        kind == PulseDevice::Kind::sink
            ? startList<pa_sink_info>(m_requests, &pa_context_get_sink_info_list, m_context, std::move(done))
            : startList<pa_source_info>(m_requests, &pa_context_get_source_info_list, m_context,
                                        std::move(done));
    finishOperation(operation, m_context, "device list");
}

void PulseContext::subscribe(pa_subscription_mask_t mask, EventHandler handler, Timeout timeout) {
    auto success = std::make_shared<int>(0);
    await(
        [&](std::function<void()> finished) {
            m_events = std::move(handler);
            pa_context_set_subscribe_callback(m_context, &PulseContext::onEvent, this);
            auto request = std::make_unique<SuccessRequest>();
            request->done = [success, finished](int ok) {
                *success = ok;
                finished();
            };
            SuccessRequest* raw = m_requests.adopt(std::move(request));
            pa_operation* operation = pa_context_subscribe(m_context, mask, &SuccessRequest::answer, raw);
            if (!operation) m_requests.release(raw);
            finishOperation(operation, m_context, "subscribe");
        },
        timeout, "subscribe");
    if (!*success) throw PulseError(pa_context_errno(m_context), QStringLiteral("subscribe"));
}

void PulseContext::setStateHandler(StateHandler handler) {
    Lock lock(*this);
    m_stateHandler = std::move(handler);
}

} // namespace sorvel::platform

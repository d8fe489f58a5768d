#include "PulseContext.h"

#include "PulseOperations.h"

#include <algorithm>

// What the context asks the sound server: its devices, clients and streams, waited for or answered
// by callback.

namespace sorvel::platform {

using detail::begin;
using detail::ItemRequest;
using detail::ListRequest;
using detail::ServerRequest;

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

} // namespace sorvel::platform

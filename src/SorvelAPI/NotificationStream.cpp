/*
 * Reads server-sent events one at a time and hands them on as notification events. Each call to
 * next() awaits the wrapped SSEStream until an event decodes to something; an empty m_events marks
 * the stream as ended, so later calls return nothing.
 */
#include "NotificationStream.h"

#include "APIError.h"
#include "APIErrorPresentation.h"

namespace sorvel::api {

NotificationStream::NotificationStream(std::unique_ptr<SSEStream> events, const APIDecoderFactory& decoderFactory)
    : m_events(std::move(events))
    , m_decoderFactory(decoderFactory ? decoderFactory : APIDecoderFactory(APIJSONCoding::makeDecoder)) {}

// m_events stays empty here, so once next() has thrown the error, the following call reports a
// plain end.
NotificationStream NotificationStream::failed(std::exception_ptr error) {
    NotificationStream stream;
    stream.m_failure = std::move(error);
    return stream;
}

NotificationStream::~NotificationStream() = default;

QCoro::Task<std::optional<NotificationStreamEvent>> NotificationStream::next() {
    if (m_failure) {
        // Taken out of the member so that it is thrown only once.
        const std::exception_ptr failure = std::exchange(m_failure, nullptr);
        m_events.reset();
        throw APIErrorPresentation::streamFailure(failure);
    }
    while (m_events) {
        std::optional<NotificationStreamEvent> decoded;
        try {
            auto reading = m_events->next();
            const std::optional<SSEEvent> event = co_await reading;
            if (!event) {
                m_events.reset();
                co_return std::nullopt;
            }
            // A fresh decoder for every event.
            decoded = NotificationStreamEvent::decode(*event, m_decoderFactory());
        } catch (...) {
            // Released before the throw, so that a call after the failure does not read on.
            m_events.reset();
            throw APIErrorPresentation::streamFailure(std::current_exception());
        }
        if (decoded) co_return decoded;
    }
    co_return std::nullopt;
}

} // namespace sorvel::api

#include "ImportProgressStream.h"

#include "APIError.h"
#include "APIErrorPresentation.h"

namespace sorvel::api {

ImportProgressStream::ImportProgressStream(std::unique_ptr<SSEStream> events,
                                           APIDecoderFactory decoderFactory)
    : m_events(std::move(events))
    , m_decoderFactory(decoderFactory ? std::move(decoderFactory)
                                      : APIDecoderFactory(APIJSONCoding::makeDecoder)) {}

ImportProgressStream ImportProgressStream::failed(std::exception_ptr error) {
    ImportProgressStream stream;
    stream.m_failure = std::move(error);
    return stream;
}

ImportProgressStream::~ImportProgressStream() = default;

QCoro::Task<std::optional<ImportProgressEvent>> ImportProgressStream::next() {
    if (m_failure) {
        const std::exception_ptr failure = std::exchange(m_failure, nullptr);
        m_events.reset();
        throw APIErrorPresentation::streamFailure(failure);
    }
    while (m_events) {
        std::optional<ImportProgressEvent> decoded;
        try {
            auto reading = m_events->next();
            const std::optional<SSEEvent> event = co_await reading;
            if (!event) {
                m_events.reset();
                if (m_lastWasTerminal) co_return std::nullopt;
                throw APIError::transport(
                    QStringLiteral("Import progress stream ended before a terminal event."));
            }
            // A fresh decoder for every event.
            decoded = ImportProgressEvent::decode(*event, m_decoderFactory());
        } catch (...) {
            m_events.reset();
            throw APIErrorPresentation::streamFailure(std::current_exception());
        }
        if (!decoded) continue;
        // A later stage undoes an earlier terminal one.
        m_lastWasTerminal = decoded->isTerminal();
        co_return decoded;
    }
    co_return std::nullopt;
}

} // namespace sorvel::api

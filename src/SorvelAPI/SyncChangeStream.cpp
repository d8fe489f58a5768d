#include "SyncChangeStream.h"

#include "APIError.h"
#include "APIErrorPresentation.h"

namespace sorvel::api {
namespace {

const QString pingName = QStringLiteral("ping");

} // namespace

SyncChangeStream::SyncChangeStream(std::unique_ptr<SSEStream> events, const APIDecoderFactory& decoderFactory)
    : m_events(std::move(events))
    , m_decoder(decoderFactory ? decoderFactory() : APIJSONCoding::makeDecoder()) {}

SyncChangeStream SyncChangeStream::failed(std::exception_ptr error) {
    SyncChangeStream stream;
    stream.m_failure = std::move(error);
    return stream;
}

SyncChangeStream::~SyncChangeStream() = default;

QCoro::Task<std::optional<SyncChange>> SyncChangeStream::next() {
    if (m_failure) {
        const std::exception_ptr failure = std::exchange(m_failure, nullptr);
        m_events.reset();
        throw APIErrorPresentation::streamFailure(failure);
    }
    while (m_events) {
        std::optional<SyncChange> change;
        try {
            auto reading = m_events->next();
            const std::optional<SSEEvent> event = co_await reading;
            if (!event) {
                m_events.reset();
                co_return std::nullopt;
            }
            if (event->event == pingName) continue;
            change = m_decoder->decode<SyncChange>(event->data.toUtf8());
        } catch (...) {
            m_events.reset();
            throw APIErrorPresentation::streamFailure(std::current_exception());
        }
        if (change->type == pingName) continue;
        co_return change;
    }
    co_return std::nullopt;
}

} // namespace sorvel::api

/*
 * Gives changes one at a time from a stored failure, from a source of ready changes or from server
 * events decoded here, looked at in that order. A failure or the end of the events drops the event
 * stream, so the reads that follow give nothing.
 */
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

SyncChangeStream::SyncChangeStream(std::unique_ptr<SyncChangeSource> source)
    : m_source(std::move(source)) {}

SyncChangeStream SyncChangeStream::failed(std::exception_ptr error) {
    SyncChangeStream stream;
    stream.m_failure = std::move(error);
    return stream;
}

SyncChangeStream::~SyncChangeStream() = default;

void SyncChangeStream::close() {
    // An error not yet read is forgotten as well, so a read after close() gives nothing instead of
    // throwing.
    m_failure = nullptr;
    if (m_events) m_events->close();
    if (m_source) m_source->close();
}

QCoro::Task<std::optional<SyncChange>> SyncChangeStream::next() {
    if (m_failure) {
        // Taken out before the throw, so the error is reported once and the next read finds an
        // ended stream.
        const std::exception_ptr failure = std::exchange(m_failure, nullptr);
        m_events.reset();
        throw APIErrorPresentation::streamFailure(failure);
    }
    if (m_source) {
        // The source is kept while read: close() may come meanwhile.
        auto reading = m_source->next();
        std::optional<SyncChange> change = co_await reading;
        co_return change;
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
            // Skipped by event name before decoding, so the data of such an event need not be a
            // change. The check after the try block catches a change whose own type is "ping".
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

#pragma once

#include "APIJSONCoding.h"
#include "SSEStream.h"
#include "SyncChange.h"

#include <exception>
#include <memory>
#include <qcoro/qcorotask.h>

namespace sorvel::api {

// The live changes of one subscription, read on the thread that opened it. Events wait in the
// event stream until read; dropping this stream closes the connection.
class SyncChangeStream {
public:
    // Changes from the events of an open stream, decoded by one decoder of the factory.
    SyncChangeStream(std::unique_ptr<SSEStream> events, const APIDecoderFactory& decoderFactory);
    // A stream that delivers nothing and ends at once with the error.
    static SyncChangeStream failed(std::exception_ptr error);

    SyncChangeStream(SyncChangeStream&&) noexcept = default;
    SyncChangeStream& operator=(SyncChangeStream&&) noexcept = default;
    ~SyncChangeStream();

    // The next change; nothing once the stream has ended. "ping" events and changes of type
    // "ping" are skipped. The first failure ends the stream as an APIError: the event stream's
    // own, decoding for an event that is no change, transport for anything else. The stream must
    // outlive the call.
    QCoro::Task<std::optional<SyncChange>> next();

private:
    SyncChangeStream() = default;

    std::unique_ptr<SSEStream> m_events;
    std::optional<APIJSONDecoder> m_decoder;
    std::exception_ptr m_failure;
};

} // namespace sorvel::api

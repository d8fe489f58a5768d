#pragma once

#include "APIJSONCoding.h"
#include "SSEStream.h"
#include "SyncChange.h"

#include <exception>
#include <memory>
#include <qcoro/qcorotask.h>

namespace sorvel::api {

// Where a change stream that is not read off the server comes from (a coordinator's subscriber).
class SyncChangeSource {
public:
    virtual ~SyncChangeSource() = default;
    // The next change; nothing once the source has ended. Never fails.
    virtual QCoro::Task<std::optional<SyncChange>> next() = 0;
    // Ends the source: a read waiting now and every later one give nothing.
    virtual void close() = 0;
};

// The live changes of one subscription, read on the thread that opened it. Events wait in the
// event stream until read; dropping this stream closes the connection.
class SyncChangeStream {
public:
    // Changes from the events of an open stream, decoded by one decoder of the factory.
    SyncChangeStream(std::unique_ptr<SSEStream> events, const APIDecoderFactory& decoderFactory);
    // Changes from a source of our own; none ends the stream at once.
    explicit SyncChangeStream(std::unique_ptr<SyncChangeSource> source);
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
    // Ends the stream now and lets the connection go: a read waiting on it gives nothing (from
    // the event loop, never inside this call), and so does every later one.
    void close();

private:
    SyncChangeStream() = default;

    std::unique_ptr<SSEStream> m_events;
    std::unique_ptr<SyncChangeSource> m_source;
    std::optional<APIJSONDecoder> m_decoder;
    std::exception_ptr m_failure;
};

} // namespace sorvel::api

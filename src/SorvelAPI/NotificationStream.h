#pragma once

#include "APIJSONCoding.h"
#include "NotificationRecords.h"
#include "SSEStream.h"

#include <exception>
#include <memory>
#include <qcoro/qcorotask.h>

namespace sorvel::api {

// The live notification events of one subscription, read on the thread that opened it. The
// connection is open from the start and events wait in it until read; dropping this closes it.
class NotificationStream {
public:
    NotificationStream(std::unique_ptr<SSEStream> events, const APIDecoderFactory& decoderFactory);
    // Delivers nothing and ends at once with the error.
    static NotificationStream failed(std::exception_ptr error);

    NotificationStream(NotificationStream&&) noexcept = default;
    NotificationStream& operator=(NotificationStream&&) noexcept = default;
    ~NotificationStream();

    // The next event; nothing once the server ended the stream. Events that decode to nothing are
    // passed over. The first failure ends the stream as an APIError: the event stream's own,
    // decoding for data that is not its record, transport for anything else.
    QCoro::Task<std::optional<NotificationStreamEvent>> next();

private:
    NotificationStream() = default;

    std::unique_ptr<SSEStream> m_events;
    APIDecoderFactory m_decoderFactory;
    std::exception_ptr m_failure;
};

} // namespace sorvel::api

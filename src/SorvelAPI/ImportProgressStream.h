#pragma once

#include "APIJSONCoding.h"
#include "ImportRecords.h"
#include "SSEStream.h"

#include <exception>
#include <memory>
#include <qcoro/qcorotask.h>

namespace sorvel::api {

// The progress events of one import, read on the thread that opened it. The connection is open
// from the start and events wait in it until read; dropping this closes it.
class ImportProgressStream {
public:
    ImportProgressStream(std::unique_ptr<SSEStream> events, APIDecoderFactory decoderFactory = {});
    // Delivers nothing and ends at once with the error.
    static ImportProgressStream failed(std::exception_ptr error);

    ImportProgressStream(ImportProgressStream&&) noexcept = default;
    ImportProgressStream& operator=(ImportProgressStream&&) noexcept = default;
    ~ImportProgressStream();

    // The next progress event; nothing once the server closed the stream after a terminal event
    // (done or error). Events of other names are passed over. The stream fails, as an APIError,
    // with the event stream's own error, with decoding for an event that is not a progress
    // record, and with transport when the server closed it at any other moment.
    QCoro::Task<std::optional<ImportProgressEvent>> next();

private:
    ImportProgressStream() = default;

    std::unique_ptr<SSEStream> m_events;
    APIDecoderFactory m_decoderFactory;
    std::exception_ptr m_failure;
    bool m_lastWasTerminal = false;
};

} // namespace sorvel::api

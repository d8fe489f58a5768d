#pragma once

#include "SSEEvent.h"

#include <QStringList>

namespace sorvel::api {

// Turns the lines of one event stream (terminators removed) into events. One per connection.
class SSEParser {
public:
    // An event when the line ends a block. wellFormed: whether the line's bytes were UTF-8.
    std::optional<SSEEvent> consume(const QString& line, bool wellFormed = true);
    // The pending block, if it holds anything; the state starts afresh either way.
    std::optional<SSEEvent> finish();

private:
    std::optional<QString> m_id;
    std::optional<QString> m_event;
    QStringList m_dataLines;
    std::optional<qint64> m_retryMilliseconds;
    bool m_dataIsUTF8 = true;
};

} // namespace sorvel::api

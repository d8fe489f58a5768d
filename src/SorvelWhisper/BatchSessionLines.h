#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <optional>

namespace sorvel::whisper {

// One line of the worker's input, without its line feed. A line longer than the reader takes is
// handed on as tooLong, without its text.
struct BatchSessionLine {
    QByteArray text;
    bool tooLong = false;
};

// The command lines of one session, in order; nothing once the input has ended or failed.
class BatchSessionLines {
public:
    virtual ~BatchSessionLines() = default;
    virtual QCoro::Task<std::optional<BatchSessionLine>> next() = 0;
};

} // namespace sorvel::whisper

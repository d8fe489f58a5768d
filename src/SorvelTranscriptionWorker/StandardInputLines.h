#pragma once

#include "SorvelWhisper/BatchSessionLines.h"

#include <memory>

namespace sorvel::worker {

// Standard input split at line feeds by a reading thread, buffered until the loop takes them,
// never more than about one line of the longest length at a time. Made and read on the
// application's main thread. A line longer than the limit is dropped unread and reported as
// tooLong; reading stops there.
class StandardInputLines final : public whisper::BatchSessionLines {
public:
    static constexpr qsizetype maximumLineLength = 1 << 20;

    explicit StandardInputLines(int fd = 0);
    QCoro::Task<std::optional<whisper::BatchSessionLine>> next() override;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace sorvel::worker

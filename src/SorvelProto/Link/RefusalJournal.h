#pragma once

#include "SorvelStorage/Clock.h"

#include <QHash>
#include <QString>
#include <chrono>
#include <memory>

namespace sorvel::proto {

// The journal's lines about refused sources, summed per window of time: of each kind, the first
// few of a minute are written as they come and the rest only counted, then said in one line when
// the minute is over, however many addresses or prefixes they came from. A crowd of fresh
// sources would otherwise push every earlier line out of the journal.
class RefusalJournal {
public:
    static constexpr int linesPerWindow = 10;
    static constexpr std::chrono::seconds window{60};

    explicit RefusalJournal(Clock clock);
    ~RefusalJournal();
    RefusalJournal(const RefusalJournal&) = delete;
    RefusalJournal& operator=(const RefusalJournal&) = delete;

    // A line of a failure, written as it is while its kind has written fewer than `perWindow`
    // lines this minute; the kind is what the sum is said under.
    void write(const QString& kind, const QString& line, int perWindow = linesPerWindow);

    struct State;

private:
    Clock m_clock;
    std::shared_ptr<State> m_state;
};

} // namespace sorvel::proto

#pragma once

#include <QString>
#include <optional>

namespace sorvel::proto::MemoryChipRules {

// What the bank holds for one key, as the chip reads it.
struct State {
    bool busy = false;
    bool has = false;
    bool queued = false;
    // The queued job's state ("queued", "running") and the jobs ahead of it.
    QString jobState;
    int ahead = 0;
};

// "В ПАМЯТЬ AI", "РАЗБИРАЮ…", "В ОЧЕРЕДИ · N", "В ОЧЕРЕДИ", "В ПАМЯТИ AI".
QString label(const State& state);
QString hint(const State& state);
// The activity indicator instead of the symbol.
bool spinning(const State& state);
// In memory and not queued: quiet ink; otherwise the accent.
bool settled(const State& state);
// "checkmark" or "brain" when not spinning.
QString icon(const State& state);

} // namespace sorvel::proto::MemoryChipRules

#pragma once

#include <QString>

namespace sorvel::proto {

// The phase of a record's summary tab.
struct SummaryPhase {
    enum class Kind { building, failed, ready, notBuilt };

    Kind kind = Kind::ready;
    // The step under way (building) or why the build failed (failed).
    QString text;
    // Percent from 0 to 100 while building, -1 when no percentage is known.
    int progress = -1;

    static SummaryPhase building(QString step, int progress) {
        return {Kind::building, std::move(step), progress};
    }
    static SummaryPhase failed(QString text) { return {Kind::failed, std::move(text), -1}; }
    static SummaryPhase ready() { return {Kind::ready, {}, -1}; }
    static SummaryPhase notBuilt() { return {Kind::notBuilt, {}, -1}; }

    friend bool operator==(const SummaryPhase&, const SummaryPhase&) = default;
};

} // namespace sorvel::proto

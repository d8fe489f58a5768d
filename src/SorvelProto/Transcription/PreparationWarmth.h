#pragma once

#include <QString>
#include <functional>

namespace sorvel::proto {

// Remembers that the meeting model has been prepared on this system before, per system
// version: a preparation on a warm system is quick, on a new one (or after a model download)
// it is the slow first one.
struct PreparationWarmth {
    std::function<bool()> isWarm;
    std::function<void()> remember;
    std::function<void()> forget;

    static constexpr const char* key = "sorvel.batch.preparation.warmSystem";

    // Over the standard defaults, with the running system's version.
    static PreparationWarmth live();
    // The running system as three integers, "12.0.0": its product version, or, where that is not
    // a number, the kernel's release.
    static QString systemString();
    // The three leading integers of a version text (missing ones 0); empty when it starts with none.
    static QString threeIntegers(const QString& version);
};

} // namespace sorvel::proto

#pragma once

#include <QRandomGenerator>
#include <array>

namespace sorvel::design {

// The timing of one launch intro, shared by the picture and the launch sound. Seconds from the start.
struct SorvelLaunchTake {
    static constexpr double carriageImpact = 0.188;
    static constexpr double exitDuration = 0.4;

    std::array<double, 6> keys{};
    std::array<int, 6> strikes{};
    std::array<double, 6> velocity{};
    std::array<double, 6> rate{};
    double carriage = 0;
    double impact = 0;
    double settled = 0;
    double exitAt = 0;
    double duration = 0;

    bool operator==(const SorvelLaunchTake&) const = default;

    // poolSize must be at least 1. A varied take jitters the gaps, strengths and rates a little and
    // lengthens one gap; strikes never repeat a sound twice in a row when the pool allows it.
    static SorvelLaunchTake make(int poolSize, bool varied, QRandomGenerator& random);
    static SorvelLaunchTake make(int poolSize, bool varied);
    static SorvelLaunchTake steady(int poolSize) { return make(poolSize, false); }
};

} // namespace sorvel::design

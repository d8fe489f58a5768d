/*
 * Builds one launch take: random strikes, key times, per-key velocity and rate, and the later
 * moments, each added to the one before. Without variation the timing is fixed, but the strikes
 * stay random.
 */
#include "SorvelDesignSystem/SorvelLaunchTake.h"

namespace sorvel::design {

namespace {

double uniform(QRandomGenerator& random, double low, double high) {
    return low + random.generateDouble() * (high - low);
}

} // namespace

SorvelLaunchTake SorvelLaunchTake::make(int poolSize, bool varied) {
    return make(poolSize, varied, *QRandomGenerator::system());
}

// The order of the random draws matters: with an equally seeded generator, moving one changes the
// values after it.
SorvelLaunchTake SorvelLaunchTake::make(int poolSize, bool varied, QRandomGenerator& random) {
    const int pool = std::max(poolSize, 1);
    SorvelLaunchTake take;
    for (size_t i = 0; i < take.strikes.size(); ++i) {
        int strike = int(random.bounded(pool));
        // Draws again until the strike differs from the previous one; a pool of one could never
        // satisfy that, hence the check.
        while (pool > 1 && i > 0 && strike == take.strikes[i - 1])
            strike = int(random.bounded(pool));
        take.strikes[i] = strike;
    }
    // Picks one of gaps 1 to 4 to lengthen, never the last; -1 matches no gap.
    const int pause = varied ? 1 + int(random.bounded(4)) : -1;
    take.keys[0] = 0.05;
    for (int i = 1; i < 6; ++i) {
        double gap = 0.104;
        if (varied) gap *= uniform(random, 0.93, 1.07);
        if (i == pause) gap *= 1.2;
        // Without variation the keys fall at 0.05, 0.154, 0.258 and so on up to 0.57, which puts
        // the carriage at 0.74.
        take.keys[i] = take.keys[i - 1] + gap;
    }
    for (size_t i = 0; i < 6; ++i) {
        take.velocity[i] = varied ? uniform(random, 0.84, 1.0) : 0.92;
        take.rate[i] = varied ? uniform(random, 0.97, 1.03) : 1.0;
    }
    take.carriage = take.keys[5] + 0.17;
    take.impact = take.carriage + carriageImpact;
    take.settled = take.impact + 0.1;
    take.exitAt = take.settled + 0.62;
    take.duration = take.exitAt + exitDuration;
    return take;
}

} // namespace sorvel::design

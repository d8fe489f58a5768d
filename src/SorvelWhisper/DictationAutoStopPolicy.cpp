/*
 * Builds the held-key policy by putting both silence time-outs out of reach and raising
 * maxDuration from 120 to 180 seconds; the speech thresholds keep their defaults.
 */
#include "DictationAutoStopPolicy.h"

#include <limits>

namespace sorvel::whisper {

DictationAutoStopPolicy DictationAutoStopPolicy::heldKey() {
    DictationAutoStopPolicy policy;
    policy.silenceTimeout = std::numeric_limits<double>::max();
    policy.startTimeout = std::numeric_limits<double>::max();
    policy.maxDuration = 180.0;
    return policy;
}

} // namespace sorvel::whisper

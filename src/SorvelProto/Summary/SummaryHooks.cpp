/*
 * Hands out one process-wide set of hooks, created on first use.
 */
#include "SorvelProto/Summary/SummaryHooks.h"

namespace sorvel::proto {

SummaryHooks& SummaryHooks::shared() {
    static SummaryHooks hooks;
    return hooks;
}

} // namespace sorvel::proto

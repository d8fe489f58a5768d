/*
 * Holds the one set of hooks, built on first use.
 */
#include "DetailHooks.h"

namespace sorvel::proto {

DetailHooks& DetailHooks::shared() {
    static DetailHooks hooks;
    return hooks;
}

} // namespace sorvel::proto

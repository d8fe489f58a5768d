/*
 * Makes the shared hooks, all empty, on first use.
 */
#include "Services/RootStateHooks.h"

namespace sorvel::proto {

RootStateHooks& RootStateHooks::shared() {
    static RootStateHooks hooks;
    return hooks;
}

} // namespace sorvel::proto

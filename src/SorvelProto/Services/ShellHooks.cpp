/*
 * Makes the shared hooks, all empty, on first use.
 */
#include "Services/ShellHooks.h"

namespace sorvel::proto {

ShellHooks& ShellHooks::shared() {
    static ShellHooks hooks;
    return hooks;
}

} // namespace sorvel::proto

#include "ProcessingHooks.h"

namespace sorvel::proto {

ProcessingHooks& ProcessingHooks::shared() {
    static ProcessingHooks hooks;
    return hooks;
}

} // namespace sorvel::proto

/*
 * Keeps one process-wide set of hooks, built empty on first use.
 */
#include "SorvelProto/Dictation/DictationHooks.h"

namespace sorvel::proto {

DictationHooks& DictationHooks::shared() {
    static DictationHooks hooks;
    return hooks;
}

} // namespace sorvel::proto

/*
 * Holds the one hook set that the notes code calls through.
 */
#include "Notes/NotesHooks.h"

namespace sorvel::proto {

NotesHooks& NotesHooks::shared() {
    static NotesHooks hooks;
    return hooks;
}

} // namespace sorvel::proto

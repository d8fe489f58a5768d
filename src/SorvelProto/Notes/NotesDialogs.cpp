/*
 * Holds the one shared set of questions, built on first use.
 */
#include "Notes/NotesDialogs.h"

namespace sorvel::proto {

NotesDialogs& NotesDialogs::shared() {
    static NotesDialogs dialogs;
    return dialogs;
}

} // namespace sorvel::proto

/*
 * Puts two closures into the shared shell hooks; install itself starts nothing, and the updater's
 * singletons are first touched here when the shell calls them.
 */
#include "Updates/UpdatesWiring.h"

#include "Services/ShellHooks.h"
#include "Updates/UpdateDownload.h"
#include "Updates/UpdateWindows.h"
#include "Updates/Updates.h"

namespace sorvel::proto {

void UpdatesWiring::install() {
    ShellHooks& hooks = ShellHooks::shared();
    hooks.beginUpdates = [] {
        UpdateDownload::shared().finishInstall();
        UpdateDownload::shared().removeStale();
        UpdateDownload::shared().watchQuit();
        // The stored answer is applied before the ticker starts.
        Updates::shared().begin();
        Updates::shared().watchDaily();
    };
    hooks.lookUpdateWindows = [] { UpdateWindows::shared().look(); };
}

} // namespace sorvel::proto

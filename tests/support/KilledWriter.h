#pragma once

#include "ChildProcess.h"

#include <QStringList>
#include <chrono>

namespace sorvel::test {

// A crash in the middle of a save: the child, which writes over and over, is killed with SIGKILL
// at a moment when a temporary of its own (".tmp-<its pid>" in the name) stands in the folder. It
// is stopped (SIGSTOP) first and let go again when the temporary was renamed meanwhile, so the one
// seen is still there when the kill lands. Returns the temporaries of any writer left in the folder
// (at least one); throws when none was caught within the time-out or the child ended on its own.
QStringList killMidWrite(ChildProcess& child, const QString& folder,
                         std::chrono::milliseconds timeout = std::chrono::seconds(60));

// The state letter of /proc/<pid>/stat: 'T' once a SIGSTOP has landed.
char stateOf(qint64 pid);

// The names in folder that carry ".tmp-", hidden or not.
QStringList temporariesIn(const QString& folder);

} // namespace sorvel::test

#pragma once

#include <QProcessEnvironment>

namespace sorvel::test {

// The environment of a child that runs one case of this executable: this one's, without a sharded
// run's variables, under which the child would take its one case for another shard's.
[[nodiscard]] QProcessEnvironment oneCaseEnvironment();

// For a case about what a process does once (Qt's sound backend keeps the first sound server it
// met, a shared object made, a library loaded, a one-time report): when the run holds other cases
// too, the case runs again in a child of its own (this executable, filtered to it,
// SORVEL_TEST_OWN_PROCESS naming it) and the current case fails unless that one passes. True when
// the caller's body is to run here:
//   if (!test::inAProcessOfItsOwn()) return;
bool inAProcessOfItsOwn();
// True in such a child, or in a run of this one case: nothing ran in the process before it, so a
// fixture has nothing to reset.
[[nodiscard]] bool aloneInItsProcess();

} // namespace sorvel::test

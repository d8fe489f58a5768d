#pragma once

namespace sorvel::test {

// For a case about what a process does the first time (a shared object made, a library loaded, a
// one-time report): run whole, an earlier case has already done it. The case then runs once more
// alone in a new process of this executable; the parent checks it passed there and returns true,
// the child returns false and goes on with the case:
//   if (ranInFreshProcess()) return;
[[nodiscard]] bool ranInFreshProcess();
// True in such a child: nothing ran in it before the case, so a fixture has nothing to reset.
[[nodiscard]] bool inFreshProcess();

} // namespace sorvel::test

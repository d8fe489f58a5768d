#pragma once

namespace sorvel::test {

// For a case about what a process does once (Qt's sound backend keeps the first sound server it
// met, a first start's defaults): when the run holds other cases too, the case runs again in a
// child of its own (this executable, filtered to it, SORVEL_TEST_OWN_PROCESS naming it) and the
// current case fails unless that one passes. True when the caller's body is to run here:
//   if (!test::inAProcessOfItsOwn()) return;
bool inAProcessOfItsOwn();

} // namespace sorvel::test

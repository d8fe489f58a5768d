#pragma once

namespace sorvel::test {

// For a case about what happens when a shared object is first made in a process: a run of the
// whole executable has made it already. The case runs again alone in a fresh run of this
// executable, told so by the environment; the outer run passes when that one does.
//     if (!inAProcessOfItsOwn()) return;
// True in the fresh run, where the body goes on; false in the outer one, whose verdict is set.
[[nodiscard]] bool inAProcessOfItsOwn();

} // namespace sorvel::test

#pragma once

#include <functional>

namespace sorvel::SaveSteps {

// The points between the steps of a save that takes more than one, and inside every atomic write
// just before its rename. A kill test's writer stops itself at one of them, so that a kill lands
// exactly there; with no hook set a point costs one load.
using Hook = std::function<void(const char* step)>;

// Set before any save starts (a test's writer, at the top of its main).
void setHook(Hook hook);
void reached(const char* step);

} // namespace sorvel::SaveSteps

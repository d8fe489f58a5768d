#include "SaveSteps.h"

#include <atomic>

namespace sorvel::SaveSteps {
namespace {

// Never freed: a save on another thread may be at a point while the process ends.
std::atomic<const Hook*> installed{nullptr};

} // namespace

void setHook(Hook hook) {
    installed.store(hook ? new Hook(std::move(hook)) : nullptr);
}

void reached(const char* step) {
    if (const Hook* hook = installed.load(std::memory_order_acquire)) (*hook)(step);
}

} // namespace sorvel::SaveSteps

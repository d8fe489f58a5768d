/*
 * Keeps one process-wide failure hook behind a mutex and falls back to a warning when none is set.
 */
#include "Detach.h"

#include "SorvelStorage/SorvelError.h"

#include <QtGlobal>
#include <mutex>

namespace sorvel::async {
namespace {

std::mutex hookLock;
FailureHook failureHook;

} // namespace

void setFailureHook(FailureHook hook) {
    const std::lock_guard guard(hookLock);
    failureHook = std::move(hook);
}

void reportFailure(const QString& label, std::exception_ptr error) {
    FailureHook hook;
    {
        const std::lock_guard guard(hookLock);
        // Copied so that it runs without the lock: a hook may then call setFailureHook() itself
        // without deadlock.
        hook = failureHook;
    }
    if (hook) {
        hook(label, error);
        return;
    }
    qWarning("%s: %s", qUtf8Printable(label), qUtf8Printable(sorvel::describe(error)));
}

} // namespace sorvel::async

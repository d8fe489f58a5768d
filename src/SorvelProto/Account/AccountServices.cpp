/*
 * Wires the account code to Backend and holds the process-wide services and hooks.
 */
#include "AccountServices.h"

#include "Services/BackendClient.h"

namespace sorvel::proto {

AccountServices AccountServices::live() {
    // Each member calls Backend when invoked, not when the struct is built.
    return {[] { return Backend::client(); }, [] { return Backend::auth(); },
            [] { return Backend::refreshTokens(); }, [] { return Backend::hasStoredSessionOffMain(); }};
}

// Returns a reference, so assigning to it changes what later callers get.
AccountServices& AccountServices::current() {
    static AccountServices services = live();
    return services;
}

AccountHooks& AccountHooks::shared() {
    static AccountHooks hooks;
    return hooks;
}

} // namespace sorvel::proto

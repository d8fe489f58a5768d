#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace sorvel::store {

// The cancellation context of running work: stopping a scope stops every scope below it.
// `cancelled` is read and written on the store's thread only; the stop token may be watched
// from anywhere.
struct Scope {
    std::shared_ptr<Scope> parent;
    std::stop_source stop;
    bool cancelled = false;
    // Declared after `stop` so it goes first: the link must not outlive the source it stops.
    std::optional<std::stop_callback<std::function<void()>>> link;

    static std::shared_ptr<Scope> root() { return std::make_shared<Scope>(); }

    static std::shared_ptr<Scope> child(const std::shared_ptr<Scope>& parent) {
        auto scope = std::make_shared<Scope>();
        scope->parent = parent;
        Scope* raw = scope.get();
        scope->link.emplace(parent->stop.get_token(), std::function<void()>([raw] { raw->stop.request_stop(); }));
        return scope;
    }

    void cancel() {
        cancelled = true;
        stop.request_stop();
    }

    [[nodiscard]] bool isCancelled() const {
        for (const Scope* scope = this; scope; scope = scope->parent.get())
            if (scope->cancelled) return true;
        return false;
    }
};

} // namespace sorvel::store

#pragma once

#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <stop_token>
#include <variant>
#include <vector>

namespace sorvel::store {

// How an effect hands an action back to its store. Callable from any thread: the action is
// delivered on the store's thread, and dropped there when the effect was cancelled meanwhile.
template <typename Action>
class Send {
public:
    using Deliver = std::function<void(Action)>;

    explicit Send(Deliver deliver)
        : m_deliver(std::move(deliver)) {}

    void operator()(Action action) const { m_deliver(std::move(action)); }

private:
    Deliver m_deliver;
};

// What a reducer step asks the store to do next: nothing, an action at once, asynchronous work,
// several effects at the same time or one after another, or the cancellation of running work.
// Any effect may be registered under one or more ids; cancelling any of them stops it.
template <typename Action, typename CancelID>
class Effect {
public:
    using Work = std::function<QCoro::Task<>(Send<Action>, std::stop_token)>;

    struct Registration {
        CancelID id;
        bool cancelInFlight = true;
    };
    struct None {};
    struct Emit {
        Action action;
    };
    struct Run {
        Work work;
    };
    struct Merge {
        std::vector<Effect> effects;
    };
    struct Concatenate {
        std::vector<Effect> effects;
    };
    struct Cancel {
        std::vector<CancelID> ids;
    };
    using Body = std::variant<None, Emit, Run, Merge, Concatenate, Cancel>;

    Effect()
        : m_body(std::make_shared<const Body>(None{})) {}

    static Effect none() { return {}; }
    // Handled right after the current step, before any action an asynchronous effect sends.
    static Effect send(Action action) { return Effect(Emit{std::move(action)}); }
    static Effect run(Work work) { return Effect(Run{std::move(work)}); }
    static Effect merge(std::vector<Effect> effects) { return Effect(Merge{std::move(effects)}); }
    // Each effect starts when the one before it has ended; cancelling the whole, or the id a
    // later effect is registered under, drops what has not started yet.
    static Effect concatenate(std::vector<Effect> effects) {
        return Effect(Concatenate{std::move(effects)});
    }
    static Effect cancel(CancelID id) { return Effect(Cancel{{std::move(id)}}); }
    static Effect cancel(std::vector<CancelID> ids) { return Effect(Cancel{std::move(ids)}); }

    // Registers the effect under the id as well. With cancelInFlight, work already running under
    // that id is cancelled before this starts; without it, both run.
    [[nodiscard]] Effect cancellable(CancelID id, bool cancelInFlight = true) const {
        Effect copy = *this;
        copy.m_registrations.push_back({std::move(id), cancelInFlight});
        return copy;
    }

    [[nodiscard]] const Body& body() const { return *m_body; }
    [[nodiscard]] const std::vector<Registration>& registrations() const { return m_registrations; }
    [[nodiscard]] bool isNone() const {
        return std::holds_alternative<None>(*m_body) && m_registrations.empty();
    }

private:
    explicit Effect(Body body)
        : m_body(std::make_shared<const Body>(std::move(body))) {}

    std::shared_ptr<const Body> m_body;
    std::vector<Registration> m_registrations;
};

} // namespace sorvel::store

#pragma once

#include "StoreEngine.h"

namespace sorvel::store {

// A feature's state and the only way to change it, on the thread that made it. The feature is a
// value with nested State (equality-comparable, with a static fields() list), Action and CancelID
// types and `Effect reduce(State&, const Action&)`.
template <typename Feature>
class Store : public StoreBase {
public:
    using State = typename Feature::State;
    using Action = typename Feature::Action;

    explicit Store(Feature feature, State initial = {}, QObject* parent = nullptr)
        : StoreBase(parent),
          m_engine(std::make_shared<StoreEngine<Feature>>(std::move(feature), std::move(initial), this)) {}

    ~Store() override { m_engine->cancelEverything(); }

    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    [[nodiscard]] const State& state() const { return m_engine->state; }
    void send(Action action) { m_engine->send(std::move(action)); }
    [[nodiscard]] int runningEffectCount() const { return m_engine->runningEffectCount(); }

private:
    std::shared_ptr<StoreEngine<Feature>> m_engine;
};

} // namespace sorvel::store

#pragma once

#include "Effect.h"
#include "Scope.h"
#include "StoreBase.h"
#include "StoreFields.h"

#include <QDebug>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QScopeGuard>
#include <algorithm>
#include <deque>
#include <exception>
#include <optional>

namespace sorvel::store {

// The working part of a store, shared with the effects it started so a coroutine that outlives
// its store still has something valid to report to (and is ignored there).
template <typename Feature>
class StoreEngine : public std::enable_shared_from_this<StoreEngine<Feature>> {
public:
    using State = typename Feature::State;
    using Action = typename Feature::Action;
    using CancelID = typename Feature::CancelID;
    using EffectType = Effect<Action, CancelID>;

    StoreEngine(Feature feature, State state, StoreBase* observed)
        : feature(std::move(feature)),
          state(std::move(state)),
          m_signals(observed) {
        if (observed) m_signalled = this->state;
    }

    Feature feature;
    State state;
    // Where effects' actions go instead of the queue, when set (the test store).
    std::function<void(Action)> intercept;

    // Queued behind any step in progress, so the reducer runs one action at a time.
    void send(Action action) {
        m_queue.push_back(std::move(action));
        if (m_processing) return;
        m_processing = true;
        // A step or an observer that throws must not leave the store refusing every later action.
        const auto done = qScopeGuard([this] { m_processing = false; });
        while (!m_queue.empty()) {
            Action next = std::move(m_queue.front());
            m_queue.pop_front();
            step(next);
        }
    }

    // One reducer step: the fields that now differ from what was last signalled are signalled,
    // then the effect starts.
    void step(const Action& action) {
        EffectType effect = feature.reduce(state, action);
        if (m_signals && m_signalled)
            for (int index : catchUpFields(*m_signalled, state)) Q_EMIT m_signals->fieldChanged(index);
        start(effect);
    }

    void start(const EffectType& effect) {
        if (effect.isNone()) return;
        // Runs at once up to its first suspension; the task frees itself when it ends.
        const bool outer = !m_starting;
        m_starting = true;
        const auto done = qScopeGuard([this, outer] {
            if (outer) m_starting = false;
        });
        auto task = execute(this->shared_from_this(), effect, m_root, nullptr);
        (void)task;
    }

    void cancel(const CancelID& id, const Scope* except = nullptr) {
        std::vector<std::shared_ptr<Scope>> stopped;
        for (auto& [registered, scope] : m_table)
            if (registered == id && scope.get() != except) stopped.push_back(scope);
        for (auto& scope : stopped) {
            scope->cancel();
            forget(scope.get());
        }
    }

    void cancelEverything() {
        m_root->cancel();
        m_table.clear();
        m_queue.clear();
    }

    // Work that has started, has not ended and was not cancelled.
    [[nodiscard]] int runningEffectCount() const {
        return static_cast<int>(std::count_if(m_running.begin(), m_running.end(),
                                              [](const auto& scope) { return !scope->isCancelled(); }));
    }

private:
    void emitAction(const std::shared_ptr<Scope>& scope, Action action) {
        if (scope->isCancelled()) return;
        if (intercept)
            intercept(std::move(action));
        else
            send(std::move(action));
    }

    Send<Action> sender(const std::shared_ptr<Scope>& scope) {
        std::weak_ptr<StoreEngine> weak = this->shared_from_this();
        return Send<Action>([weak, scope](Action action) {
            auto engine = weak.lock();
            if (!engine) return;
            // Checked again on delivery: work cancelled after it sent still delivers nothing.
            QMetaObject::invokeMethod(
                &engine->m_context,
                [weak, scope, action = std::move(action)]() mutable {
                    if (auto alive = weak.lock()) alive->emitAction(scope, std::move(action));
                },
                Qt::QueuedConnection);
        });
    }

    std::shared_ptr<Scope> enter(const EffectType& effect, const std::shared_ptr<Scope>& parent) {
        for (const auto& registration : effect.registrations())
            if (registration.cancelInFlight) cancel(registration.id);
        auto scope = Scope::child(parent);
        for (const auto& registration : effect.registrations()) m_table.emplace_back(registration.id, scope);
        return scope;
    }

    void forget(const Scope* scope) {
        std::erase_if(m_table, [scope](const auto& entry) { return entry.second.get() == scope; });
    }

    // Work that has ended keeps its ids until what it sent before has been delivered: a cancel
    // meanwhile still drops that.
    void forgetAfterDeliveries(std::shared_ptr<Scope> scope) {
        std::weak_ptr<StoreEngine> weak = this->shared_from_this();
        QMetaObject::invokeMethod(
            &m_context,
            [weak, scope = std::move(scope)] {
                if (auto alive = weak.lock()) alive->forget(scope.get());
            },
            Qt::QueuedConnection);
    }

    // `reserved` is a scope a concatenation registered for this effect before it started.
    static QCoro::Task<> execute(std::shared_ptr<StoreEngine> self, EffectType effect, std::shared_ptr<Scope> scope,
                                 std::shared_ptr<Scope> reserved) {
        const bool registered = !effect.registrations().empty();
        if (reserved) {
            for (const auto& registration : effect.registrations())
                if (registration.cancelInFlight) self->cancel(registration.id, reserved.get());
            scope = reserved;
        } else if (registered) {
            scope = self->enter(effect, scope);
        }
        const auto& body = effect.body();
        if (const auto* emitted = std::get_if<typename EffectType::Emit>(&body)) {
            // At the step's end it goes first; later (after a segment of a concatenation) it
            // queues behind what that segment sent.
            if (self->m_starting)
                self->emitAction(scope, emitted->action);
            else
                self->sender(scope)(emitted->action);
        } else if (const auto* cancel = std::get_if<typename EffectType::Cancel>(&body)) {
            for (const auto& id : cancel->ids) self->cancel(id);
        } else if (const auto* run = std::get_if<typename EffectType::Run>(&body)) {
            if (!scope->isCancelled()) {
                self->m_running.push_back(scope);
                try {
                    auto work = run->work(self->sender(scope), scope->stop.get_token());
                    co_await std::move(work);
                } catch (const std::exception& error) {
                    qWarning() << "store effect ended with an exception:" << error.what();
                } catch (...) {
                    qWarning() << "store effect ended with an exception";
                }
                auto it = std::find(self->m_running.begin(), self->m_running.end(), scope);
                if (it != self->m_running.end()) self->m_running.erase(it);
            }
        } else if (const auto* merge = std::get_if<typename EffectType::Merge>(&body)) {
            std::vector<QCoro::Task<>> started;
            for (const auto& part : merge->effects)
                if (!part.isNone()) started.push_back(execute(self, part, scope, nullptr));
            for (auto& task : started) co_await std::move(task);
        } else if (const auto* sequence = std::get_if<typename EffectType::Concatenate>(&body)) {
            // Later segments hold their ids once the first has started (so its own cancels do
            // not reach them): cancelling one of them before its turn drops it.
            const auto& parts = sequence->effects;
            std::vector<std::shared_ptr<Scope>> reservations(parts.size());
            bool reserved = false;
            for (std::size_t i = 0; i < parts.size(); ++i) {
                if (scope->isCancelled() || (reservations[i] && reservations[i]->isCancelled())) continue;
                auto task = execute(self, parts[i], scope, reservations[i]);
                if (!reserved) {
                    reserved = true;
                    for (std::size_t j = i + 1; j < parts.size(); ++j) {
                        if (parts[j].registrations().empty()) continue;
                        reservations[j] = Scope::child(scope);
                        for (const auto& registration : parts[j].registrations())
                            self->m_table.emplace_back(registration.id, reservations[j]);
                    }
                }
                co_await std::move(task);
            }
            for (auto& reservation : reservations)
                if (reservation) self->forgetAfterDeliveries(reservation);
        }
        if (registered) self->forgetAfterDeliveries(scope);
    }

    QPointer<StoreBase> m_signals;
    // The state as observers were last told it, kept only for a store that has observers.
    std::optional<State> m_signalled;
    // The thread affinity of deliveries; lives exactly as long as the engine.
    QObject m_context;
    std::shared_ptr<Scope> m_root = Scope::root();
    std::vector<std::pair<CancelID, std::shared_ptr<Scope>>> m_table;
    std::vector<std::shared_ptr<Scope>> m_running;
    std::deque<Action> m_queue;
    bool m_processing = false;
    bool m_starting = false;
};

} // namespace sorvel::store

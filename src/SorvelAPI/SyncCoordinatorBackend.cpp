/*
 * Serves the change feed from a running coordinator: subscribe() wraps one of its unlimited
 * subscriptions as the source of a change stream, while backfill() answers at once.
 */
#include "SyncCoordinatorBackend.h"

#include "SyncCoordinator.h"

namespace sorvel::api {
namespace {

class SubscriptionSource final : public SyncChangeSource {
public:
    explicit SubscriptionSource(std::unique_ptr<SyncSubscription> subscription)
        : m_subscription(std::move(subscription)) {}

    QCoro::Task<std::optional<SyncChange>> next() override {
        auto reading = m_subscription->next();
        co_return co_await reading;
    }
    void close() override { m_subscription->close(); }

private:
    std::unique_ptr<SyncSubscription> m_subscription;
};

} // namespace

SyncCoordinatorBackend::SyncCoordinatorBackend(SyncCoordinator* coordinator)
    : m_coordinator(coordinator) {}

QCoro::Task<SyncPage> SyncCoordinatorBackend::backfill(std::optional<QString> cursor, int) const {
    SyncPage page;
    // hasMore keeps its default of false, so a caller that pages stops after this one.
    page.cursor = cursor.value_or(QString());
    co_return page;
}

SyncChangeStream SyncCoordinatorBackend::subscribe(const std::optional<QString>&) const {
    if (!m_coordinator) return SyncChangeStream(std::unique_ptr<SyncChangeSource>());
    m_coordinator->start();
    // The stream owns the source and the source owns the subscription, so dropping the stream
    // destroys the subscription, which takes itself off the coordinator's list.
    return SyncChangeStream(std::make_unique<SubscriptionSource>(m_coordinator->subscribeWithoutLimit()));
}

} // namespace sorvel::api

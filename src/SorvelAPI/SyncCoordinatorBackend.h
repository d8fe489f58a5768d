#pragma once

#include "SyncBackendAPI.h"

#include <QPointer>

namespace sorvel::api {

class SyncCoordinator;

// One coordinator shared by consumers written against the change feed, instead of each opening a
// server stream of its own. Used on the coordinator's thread only.
class SyncCoordinatorBackend final : public SyncBackendAPI {
public:
    explicit SyncCoordinatorBackend(SyncCoordinator* coordinator);

    [[nodiscard]] SyncCoordinator* coordinator() const { return m_coordinator; }

    // The coordinator backfills by itself: an empty last page at the given cursor ("" for none),
    // with no request.
    QCoro::Task<SyncPage> backfill(std::optional<QString> cursor, int limit) const override;
    // Starts the coordinator (from its session provider) and follows it whatever the cursor: its
    // replay first, then each change it accepts, with no limit on what waits. Never fails; ends
    // when the coordinator goes. Dropping or closing the stream unsubscribes.
    SyncChangeStream subscribe(const std::optional<QString>& cursor) const override;

private:
    QPointer<SyncCoordinator> m_coordinator;
};

} // namespace sorvel::api

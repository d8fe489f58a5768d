#pragma once

#include "SyncChangeStream.h"
#include "SyncPage.h"

#include <optional>
#include <qcoro/qcorotask.h>

namespace sorvel::api {

// The server's change feed, as every sync user holds it. Implementations keep no mutable state,
// so one may be shared between threads.
class SyncBackendAPI {
public:
    virtual ~SyncBackendAPI() = default;

    // One page of changes after the cursor (none: from the beginning).
    virtual QCoro::Task<SyncPage> backfill(std::optional<QString> cursor, int limit) const = 0;
    // The live changes after the cursor, opened at once.
    virtual SyncChangeStream subscribe(const std::optional<QString>& cursor) const = 0;
};

} // namespace sorvel::api

#pragma once

#include <QDateTime>

namespace sorvel::proto {

// An account whose deletion was requested: kept until purgeAfter, cancellable with the e-mail
// code while codeCancellable holds.
struct DeletionPendingState {
    QDateTime purgeAfter;
    bool codeCancellable = false;

    friend bool operator==(const DeletionPendingState&, const DeletionPendingState&) = default;
};

} // namespace sorvel::proto

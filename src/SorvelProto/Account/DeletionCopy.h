#pragma once

#include "DeletionPendingState.h"

#include <QTimeZone>
#include <exception>

namespace sorvel::proto {

// The Russian texts about a pending or failed account deletion.
namespace DeletionCopy {

// "d MMMM yyyy, HH:mm" in Russian, the month in the genitive.
QString date(const QDateTime& date, const QTimeZone& timeZone);
QString pending(const DeletionPendingState& state, const QTimeZone& timeZone);
QString failure(std::exception_ptr error);

} // namespace DeletionCopy
} // namespace sorvel::proto

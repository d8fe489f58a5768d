#pragma once

#include <QString>
#include <QUuid>
#include <cmath>

namespace sorvel::proto::WorkerTraceText {

// Identifiers in the worker host's journal lines: 36 characters, upper case.
inline QString id(const QUuid& value) {
    return value.toString(QUuid::WithoutBraces).toUpper();
}

// Durations in them: whole seconds, truncated.
inline qint64 seconds(double value) {
    return std::isfinite(value) ? qint64(std::trunc(value)) : 0;
}

} // namespace sorvel::proto::WorkerTraceText

#pragma once

#include "ProcessingState.h"

#include <cmath>

namespace sorvel::proto {

// What the start of a record hands to its run.
struct ProcessingState::Run {
    QString title;
    QString audio;
    std::optional<QString> session;
    double duration = 0;
    std::optional<QUuid> attemptID;
    std::optional<BatchTranscriptionReservation> reservation;

    void releaseReservation() const {
        if (reservation) reservation->releaseSoon();
    }
};

inline double finiteOrZero(double value) {
    return std::isfinite(value) ? value : 0;
}

} // namespace sorvel::proto

#pragma once

#include "PulseClientSnapshot.h"
#include "RecordableApplication.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <vector>

namespace sorvel::recorder {

// The applications whose audio a recording may take: the sound server's clients, those playing
// now first.
struct RecordableApplicationsClient {
    std::function<QCoro::Task<std::vector<RecordableApplication>>()> available;

    static RecordableApplicationsClient empty();
    // Throws PulseError when the server cannot be read.
    static RecordableApplicationsClient live();

    // One entry per identifier (the Flatpak application.id, else application.process.binary),
    // the first client of each; clients of this process, and those without an identifier or a
    // name, left out. Sorted: playing first, then by name in the user's locale, ignoring case.
    static std::vector<RecordableApplication> list(const PulseClientSnapshot& snapshot, int64_t ownProcessID);
};

} // namespace sorvel::recorder

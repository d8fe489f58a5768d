#pragma once

#include "SorvelStorage/SorvelStorage.h"

#include <QSettings>
#include <functional>

namespace sorvel::proto::DefaultsMigration {

// Carries the "sorvel.proto." preferences of the earlier application identity into the current
// standard defaults once, without overwriting anything; release flavour only.
void run(storage::SorvelStorage storage, QSettings& defaults, const QString& oldDomain,
         const std::function<void(const QString&)>& journal);
// At launch: the running flavour, the standard defaults, "ru.sorvel.proto", the action journal.
void runAtLaunch();

} // namespace sorvel::proto::DefaultsMigration

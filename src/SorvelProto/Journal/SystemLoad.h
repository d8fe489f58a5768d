#pragma once

#include "SorvelStorage/Clock.h"

#include <QString>

namespace sorvel::proto::SystemLoad {

// One load line every 300 s of continuous time (sleep counts) for the life of the process.
void watch(sorvel::Clock clock = sorvel::Clock::continuous());

// "приложение %.0f%% ЦП, %d МБ · система %.1f, свободно %d МБ". Main thread only.
QString line();
QString format(double appCpuPercent, qint64 footprintMB, double systemLoad, qint64 freeMemoryMB);

// CPU use of the process since the previous call, in percent of one core; 0 on the first call.
double appCPUPercent();
// The process's resident memory in whole MiB; 0 when unreadable.
qint64 footprintMB();
// The one-minute load average; 0 when unreadable.
double systemLoad();
// Free plus inactive memory in whole MiB; 0 when unreadable.
qint64 freeMemoryMB();

} // namespace sorvel::proto::SystemLoad

#pragma once

#include <QString>
#include <fstream>
#include <string>

namespace sorvel::bench {

// Points HOME and the XDG folders into a folder of the benchmark's own.
inline void useHome(const QString& path) {
    qputenv("HOME", path.toUtf8());
    qputenv("XDG_DATA_HOME", (path + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (path + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_STATE_HOME", (path + QStringLiteral("/state")).toUtf8());
}

// The process's resident memory now.
inline long residentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key)
        if (key == "VmRSS:") {
            status >> value;
            return value;
        }
    return 0;
}

} // namespace sorvel::bench

#pragma once

#include <QString>
#include <QVariantList>
#include <functional>

namespace sorvel::proto {

// What the memory and account data pages ask of the account's memory. Empty until the memory
// fills it; while empty the pages say plainly that the memory is not there yet. Main thread.
struct SettingsMemoryHooks {
    // The memory sources as {title, occurredAt, traces}, and the public links as {title, url, views}.
    std::function<QVariantList()> sources;
    std::function<QVariantList()> links;
    std::function<void(const QString& id)> forget;
    std::function<void(const QString& id)> revoke;
    std::function<void(const QString& url)> copy;
    // Downloads the memory and asks where to save it.
    std::function<void()> exportToFile;

    static SettingsMemoryHooks& shared() {
        static SettingsMemoryHooks hooks;
        return hooks;
    }
    [[nodiscard]] bool filled() const { return sources && links && forget && revoke && copy && exportToFile; }
};

} // namespace sorvel::proto

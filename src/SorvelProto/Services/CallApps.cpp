#include "Services/CallApps.h"

#include <QtGlobal>

namespace sorvel::proto::CallApps {
namespace {

struct Known {
    const char* bundleIdentifier;
    CallAppIdentity identity;
};

// Only names confirmed from a real client package belong here. No Linux client of Yandex
// Telemost with a known program name or Flatpak id has been confirmed yet, so there is none: a
// call in a browser tab is the browser's stream and is not told from other sound.
const QList<Known>& known() {
    static const QList<Known> table{};
    return table;
}

} // namespace

QList<CallAppIdentity> of(const QString& bundleIdentifier) {
    QList<CallAppIdentity> clients;
    for (const Known& entry : known())
        if (bundleIdentifier == QLatin1String(entry.bundleIdentifier)) clients.append(entry.identity);
    const QString extra = qEnvironmentVariable("SORVEL_CALL_APP").trimmed();
    if (!extra.isEmpty()) clients.append({extra, {}});
    return clients;
}

bool matches(const platform::AudioStream& stream, const QList<CallAppIdentity>& clients) {
    for (const CallAppIdentity& client : clients) {
        if (!client.binary.isEmpty() && stream.binary == client.binary) return true;
        if (!client.flatpakId.isEmpty() && stream.flatpakId == client.flatpakId) return true;
    }
    return false;
}

} // namespace sorvel::proto::CallApps

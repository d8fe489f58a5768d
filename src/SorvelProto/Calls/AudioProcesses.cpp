#include "Calls/AudioProcesses.h"

#include "Services/CallApps.h"
#include "Platform/Audio/StreamWatch.h"

namespace sorvel::proto::AudioProcesses {

bool busy(const QString& bundleIdentifier) {
    return busy(bundleIdentifier, platform::StreamWatch::shared());
}

bool busy(const QString& bundleIdentifier, platform::StreamWatch& watch) {
    const QList<CallAppIdentity> clients = CallApps::of(bundleIdentifier);
    // Without a known client nothing could match: the sound server is not even asked.
    if (clients.isEmpty()) return false;
    for (const platform::AudioStream& stream : watch.streams())
        if (!stream.corked && CallApps::matches(stream, clients)) return true;
    return false;
}

} // namespace sorvel::proto::AudioProcesses

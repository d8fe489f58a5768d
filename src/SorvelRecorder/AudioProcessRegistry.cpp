/*
 * Asks the shared PulseAudio context for its clients and collects their process ids; a PulseAudio
 * error yields an empty set.
 */
#include "AudioProcessRegistry.h"

#include "Platform/Audio/PulseContext.h"
#include "Platform/Audio/PulseError.h"

namespace sorvel::recorder::AudioProcessRegistry {

QSet<int32_t> processIdentifiersWithAudio() {
    try {
        QSet<int32_t> identifiers;
        for (const platform::PulseClient& client : platform::PulseContext::shared()->clients()) {
            bool ok = false;
            const int32_t pid = client.property("application.process.id").toInt(&ok);
            // Clients without a readable positive id are skipped, and several clients of one
            // process give one entry.
            if (ok && pid > 0) identifiers.insert(pid);
        }
        return identifiers;
    } catch (const platform::PulseError&) {
        return {};
    }
}

} // namespace sorvel::recorder::AudioProcessRegistry

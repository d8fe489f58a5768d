/*
 * Copies the server's clients in the order given and collects the owners of sink inputs in a set,
 * where a client with several streams appears once and ownerless streams are left out.
 */
#include "PulseClientSnapshot.h"

#include "Platform/Audio/PulseContext.h"

namespace sorvel::recorder {

PulseClientSnapshot PulseClientSnapshot::take(const platform::PulseContext& pulse) {
    PulseClientSnapshot snapshot;
    for (platform::PulseClient& client : pulse.clients())
        snapshot.clients.push_back({client.index, std::move(client.properties)});
    for (const platform::PulseSinkInput& input : pulse.sinkInputs())
        if (input.client != platform::PulseSinkInput::noClient)
            snapshot.clientsWithSinkInput.insert(input.client);
    return snapshot;
}

} // namespace sorvel::recorder

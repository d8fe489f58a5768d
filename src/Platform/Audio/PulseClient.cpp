/*
 * Copies what is needed out of libpulse's info structs, which are valid only during the callback
 * that delivers them.
 */
#include "PulseClient.h"

#include "PulseDevice.h"

#include <pulse/introspect.h>

namespace sorvel::platform {

PulseClient PulseClient::from(const pa_client_info& info) {
    return {info.index, readProperties(info.proplist)};
}

PulseSinkInput PulseSinkInput::from(const pa_sink_input_info& info) {
    // The braces fill the members in declaration order, so this list and the struct must change
    // together.
    return {info.index, info.client == PA_INVALID_INDEX ? noClient : info.client, info.sink,
            readProperties(info.proplist), info.corked != 0};
}

PulseSourceOutput PulseSourceOutput::from(const pa_source_output_info& info) {
    return {info.index, info.client == PA_INVALID_INDEX ? PulseSinkInput::noClient : info.client, info.source,
            readProperties(info.proplist), info.corked != 0};
}

} // namespace sorvel::platform

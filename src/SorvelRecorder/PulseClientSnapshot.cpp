#include "PulseClientSnapshot.h"

#include "Platform/Audio/PulseContext.h"
#include "Platform/Audio/PulseDevice.h"
#include "Platform/Audio/PulseError.h"

#include <pulse/introspect.h>

namespace sorvel::recorder {
namespace {

QHash<QString, QString> propertiesOf(const pa_proplist* list) {
    return platform::readProperties(list);
}

struct Collector {
    PulseClientSnapshot snapshot;
    std::function<void()> finished;

    static void client(pa_context*, const pa_client_info* info, int eol, void* userdata) {
        auto* self = static_cast<Collector*>(userdata);
        if (eol != 0 || !info) {
            self->finished();
            return;
        }
        self->snapshot.clients.push_back({info->index, propertiesOf(info->proplist)});
    }
    static void sinkInput(pa_context*, const pa_sink_input_info* info, int eol, void* userdata) {
        auto* self = static_cast<Collector*>(userdata);
        if (eol != 0 || !info) {
            self->finished();
            return;
        }
        if (info->client != PA_INVALID_INDEX) self->snapshot.clientsWithSinkInput.insert(info->client);
    }
};

void list(const platform::PulseContext& pulse, Collector& collector, bool clients) {
    const char* step = clients ? "client list" : "sink input list";
    pulse.await(
        [&](std::function<void()> finished) {
            collector.finished = std::move(finished);
            pa_operation* operation =
                clients
                    ? pa_context_get_client_info_list(pulse.context(), &Collector::client, &collector)
                    : pa_context_get_sink_input_info_list(pulse.context(), &Collector::sinkInput, &collector);
            if (!operation) throw platform::PulseError(pa_context_errno(pulse.context()), step);
            pa_operation_unref(operation);
        },
        platform::PulseContext::defaultTimeout, step);
}

} // namespace

PulseClientSnapshot PulseClientSnapshot::take(const platform::PulseContext& pulse) {
    auto collector = std::make_shared<Collector>();
    list(pulse, *collector, true);
    list(pulse, *collector, false);
    return collector->snapshot;
}

} // namespace sorvel::recorder

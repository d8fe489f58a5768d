#include "AudioProcessRegistry.h"

#include "Platform/Audio/PulseContext.h"
#include "Platform/Audio/PulseError.h"

#include <pulse/introspect.h>

namespace sorvel::recorder::AudioProcessRegistry {
namespace {

struct ClientList {
    QSet<int32_t> identifiers;
    std::function<void()> finished;

    static void collect(pa_context*, const pa_client_info* info, int eol, void* userdata) {
        auto* list = static_cast<ClientList*>(userdata);
        if (eol != 0 || !info) {
            list->finished();
            return;
        }
        const char* value = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
        bool ok = false;
        const int32_t pid = value ? QByteArray(value).toInt(&ok) : 0;
        if (ok && pid > 0) list->identifiers.insert(pid);
    }
};

} // namespace

QSet<int32_t> processIdentifiersWithAudio() {
    try {
        const platform::PulseContext pulse(QStringLiteral("Sorvel processes"));
        auto list = std::make_shared<ClientList>();
        pulse.await(
            [&](std::function<void()> finished) {
                list->finished = std::move(finished);
                pa_operation* operation =
                    pa_context_get_client_info_list(pulse.context(), &ClientList::collect, list.get());
                if (!operation) throw platform::PulseError(pa_context_errno(pulse.context()), "client list");
                pa_operation_unref(operation);
            },
            platform::PulseContext::defaultTimeout, "client list");
        return list->identifiers;
    } catch (const platform::PulseError&) {
        return {};
    }
}

} // namespace sorvel::recorder::AudioProcessRegistry

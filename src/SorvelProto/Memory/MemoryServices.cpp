/*
 * Wires the services to the running application and holds one shared set, which current() hands
 * out by mutable reference, so a replaced member is seen by later callers.
 */
#include "MemoryServices.h"

#include "SorvelAPI/AuthEndpoints.h"
#include "Library/ExportPanels.h"
#include "Services/BackendClient.h"

namespace sorvel::proto {

MemoryServices MemoryServices::live() {
    MemoryServices services;
    services.client = [] { return Backend::client(); };
    services.clock = Clock::continuous();
    services.chooseSaveFile = [](QString proposedName, QString title) {
        const auto& ask = ExportPanels::shared().saveFileTitled;
        return ask ? ask(std::move(proposedName), std::move(title)) : ExportPanels::cancelled();
    };
    services.account = []() -> QCoro::Task<std::optional<QString>> {
        // Looked up when the task runs, so a replaced client is used; calling current() while
        // live() is still building would re-enter the static's initialisation.
        const api::APIClient client = MemoryServices::current().client();
        try {
            auto asking = client.send(api::AuthEndpoints::me(api::AuthEndpointPaths::djangoIdentityDefaults()));
            const api::AuthMeResponseDTO me = co_await asking;
            // The prefixes keep an id and an email with the same text from giving one key.
            if (me.id && !me.id->isEmpty()) co_return QStringLiteral("id:") + *me.id;
            if (me.email && !me.email->trimmed().isEmpty())
                co_return QStringLiteral("email:") + me.email->trimmed().toCaseFolded();
        } catch (...) {
        }
        // Reached when the request throws, and also when the reply has neither an id nor an email.
        co_return std::nullopt;
    };
    return services;
}

MemoryServices& MemoryServices::current() {
    static MemoryServices services = live();
    return services;
}

} // namespace sorvel::proto

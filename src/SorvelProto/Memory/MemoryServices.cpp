#include "MemoryServices.h"

#include "Account/AuthState.h"
#include "Library/ExportPanels.h"
#include "Shell/BackendClient.h"

namespace sorvel::proto {

MemoryServices MemoryServices::live() {
    MemoryServices services;
    services.client = [] { return Backend::client(); };
    services.clock = Clock::continuous();
    services.chooseSaveFile = [](QString proposedName, QString title) {
        const auto& ask = ExportPanels::shared().saveFileTitled;
        return ask ? ask(std::move(proposedName), std::move(title)) : ExportPanels::cancelled();
    };
    services.account = [] { return AuthState::shared().email().trimmed().toCaseFolded(); };
    return services;
}

MemoryServices& MemoryServices::current() {
    static MemoryServices services = live();
    return services;
}

} // namespace sorvel::proto

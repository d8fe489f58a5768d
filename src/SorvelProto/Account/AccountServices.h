#pragma once

#include "Services/LocalSessionTokenStore.h"
#include "SorvelAPI/APIClient.h"
#include "SorvelAPI/AuthService.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <memory>

namespace sorvel::proto {

// What the account state and the usage poll take from the composition root. The live value
// reads Backend; tests replace members to talk to a server double.
struct AccountServices {
    std::function<api::APIClient()> client;
    std::function<api::AuthService()> auth;
    std::function<std::shared_ptr<LocalSessionTokenStore>()> refreshTokens;
    std::function<QCoro::Task<bool>()> hasStoredSessionOffMain;

    static AccountServices live();
    // The value in use, live until a test sets another.
    static AccountServices& current();
};

// The account-bound work of other parts of the application. Each hook is empty (does nothing)
// until the part that owns it fills it; all are called on the main thread.
struct AccountHooks {
    std::function<bool()> journalConsentGiven;      // ConsentState.shared.given
    std::function<void()> startJournalUpload;       // JournalUpload.start()
    std::function<void()> openProblemReport;        // ProblemReport.shared.openFresh()
    std::function<void()> forgetMemoryBank;         // MemoryBank.shared.forgetAccount()
    std::function<void()> forgetMemoryList;         // MemoryList.shared.forgetAccount()
    std::function<void()> loadMemoryList;           // MemoryList.shared.load()
    std::function<void()> loadChats;                // ChatState.shared.loadChats()
    std::function<void()> forgetChats;              // ChatState.shared.forgetAccount()
    std::function<void()> forgetSummaries;          // SummaryEngine.shared.forgetAccount()
    std::function<void()> forgetConnections;        // Connections.shared.forgetAccount()
    std::function<void()> forgetAgent;              // Agent.shared.forgetAccount()
    std::function<void()> checkAdmin;               // AdminState.shared.check()
    std::function<void()> checkAdminAtLaunch;       // the check with the session found at launch
    std::function<void()> forgetAdmin;              // AdminState.shared.forgetAccount()
    std::function<void(const QString&)> showNotice; // AppState.shared.showNotice(text)
    std::function<void(const QString&)> tapSound;   // Sound(rawValue).tap()
    std::function<void(const QString&)> playSound;  // Sound(rawValue).play()

    static AccountHooks& shared();
};

} // namespace sorvel::proto

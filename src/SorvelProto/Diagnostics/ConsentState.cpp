/*
 * Keeps the consent answer and carries out what follows from it. The constructor reads the stored
 * version, accept writes it and starts the upload, and decline reports and quits without touching
 * the defaults. Sounds go through hooks that may be unset; the action then runs silently.
 */
#include "ConsentState.h"

#include "Account/AccountServices.h"
#include "JournalUpload.h"
#include "Journal/Milestone.h"
#include "Services/FileManagerReveal.h"
#include "SorvelProto/Library/LibraryHooks.h"
#include "SorvelStorage/AppInfo.h"
#include "SorvelStorage/UserDefaults.h"
#include "Journal/Trace.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QUrl>
#include <cstdio>

namespace sorvel::proto {

ConsentState::ConsentState()
    : quit([] { QCoreApplication::quit(); }) {
    // Any stored version above 0 counts as consent; a missing key reads as 0.
    m_given = UserDefaults::standard()->value(QLatin1String(key)).toInt() > 0;
}

ConsentState& ConsentState::shared() {
    // Never deleted, so it stays valid for code that still runs during exit.
    static ConsentState* state = new ConsentState;
    return *state;
}

void ConsentState::accept() {
    {
        const auto defaults = UserDefaults::standard();
        defaults->setValue(QLatin1String(key), version);
        defaults->sync();
    }
    // A repeated call stores and journals the consent again but emits no signal, and
    // JournalUpload::start ignores a second call.
    if (!m_given) {
        m_given = true;
        Q_EMIT givenChanged();
    }
    Trace::write(Trace::Kind::action, QStringLiteral("журнал: согласие принято, версия %1").arg(version));
    Milestone::hit(QStringLiteral("consent.accepted"),
                   {{QStringLiteral("version"), QString::number(version)}});
    JournalUpload::shared().start();
}

void ConsentState::toggledAgreement() {
    if (const auto& tap = LibraryHooks::shared().tapSound) tap(QStringLiteral("timeline_day_open"));
}

void ConsentState::begin() {
    accept();
    if (const auto& play = AccountHooks::shared().playSound) play(QStringLiteral("balink"));
}

void ConsentState::askDecline() {
    // Repeated presses leave the question open without another signal.
    if (m_declining) return;
    m_declining = true;
    Q_EMIT decliningChanged();
}

void ConsentState::cancelDecline() {
    if (!m_declining) return;
    m_declining = false;
    Q_EMIT decliningChanged();
}

void ConsentState::decline() {
    // The question is answered.
    cancelDecline();
    Trace::write(Trace::Kind::action, QStringLiteral("журнал: не согласен, приложение закрыто"));
    // The window goes at once: whoever started it from a terminal reads there why.
    std::fprintf(stderr, "%s\n", declinedLine);
    std::fflush(stderr);
    if (quit) quit();
}

void ConsentState::revealJournal() {
    FileManagerReveal::showFile(Trace::filePath(), bus,
                                FileManagerReveal::journalledOnce(QStringLiteral("журнал")));
}

void ConsentState::openPrivacyPolicy() {
    const QUrl address(AppInfo::main().value(QStringLiteral("SorvelPrivacyPolicyURL")).toString(),
                       QUrl::StrictMode);
    // A missing value gives an empty address and stops here; only an https address with a host
    // reaches the desktop.
    if (!address.isValid() || address.scheme() != QLatin1String("https") || address.host().isEmpty()) return;
    QDesktopServices::openUrl(address);
}

} // namespace sorvel::proto

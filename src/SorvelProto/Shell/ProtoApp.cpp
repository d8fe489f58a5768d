#include "ProtoApp.h"

#include "Account/AccountServices.h"
#include "AppIcon.h"
#include "BuildIntegrity.h"
#include "Captions/LiveCaptionsMenuItem.h"
#include "Journal/ConsentState.h"
#include "Journal/DefaultsMigration.h"
#include "Journal/JournalUpload.h"
#include "Journal/Milestone.h"
#include "Journal/SystemLoad.h"
#include "Journal/Trace.h"
#include "LocalModel/LocalModel.h"
#include "ProtoAppVersion.h"
#include "QuitSignals.h"
#include "SorvelDesignSystem/SorvelFontRegistry.h"
#include "SorvelStorage/UserDefaults.h"
#include "Summary/SummaryEngine.h"
#include "Transcription/ModelPreparationReport.h"
#include "Transcription/WorkerProcessRegistry.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QTimer>
#include <QWindow>

namespace sorvel::proto {
namespace {
// The lane background before any theme is chosen.
constexpr quint32 kDefaultBackground = 0xC74520;
} // namespace

ProtoApp::ProtoApp() {
    UserDefaults::setJournal([](const QString& text) { Trace::write(Trace::Kind::failure, text); });
    BuildIntegrity::blockLaunchIfBroken();
    // Failures are the registry's own concern; the start goes on without the missing faces.
    design::SorvelFontRegistry::registerBundledFonts();
    QuitSignals::install();
    AccountHooks::shared().forgetSummaries = [] { SummaryEngine::shared().forgetAccount(); };
    // QCoro tasks start at once: the start-up task waits for the event loop like a scheduled task.
    QTimer::singleShot(0, [this] { startupTask(); });
}

int ProtoApp::run() {
    buildScene();
    return QApplication::exec();
}

void ProtoApp::buildScene() {
    Trace::launched();
    // Workers that a crashed run left behind; no worker of this run has started yet.
    if (const int orphans = WorkerProcessRegistry::sweep(); orphans > 0)
        Trace::write(Trace::Kind::state,
                     QStringLiteral("worker.orphan_cleanup kind=batch count=%1").arg(orphans));
    const ProtoAppVersion version = ProtoAppVersion::current();
    Milestone::hit(QStringLiteral("app.launched"),
                   {{QStringLiteral("version"), version.versionText()},
                    {QStringLiteral("build"), QString::number(version.build)}});
    Milestone::once(QStringLiteral("app.first_launch"));
    DefaultsMigration::runAtLaunch();
    // Servers of the local model that a crashed run left behind.
    LocalModel::sweepOrphans();
    fillHooks();
    LiveCaptionsMenuItem::offerTo(m_engine);
    m_engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Sorvel/Proto/Main.qml")));
}

void ProtoApp::fillHooks() {
    AccountHooks& account = AccountHooks::shared();
    account.journalConsentGiven = [] { return ConsentState::shared().given(); };
    account.startJournalUpload = [] { JournalUpload::shared().start(); };
    ModelPreparationReport::journalUploadRequest() = [] { JournalUpload::shared().sendSoon(); };
}

void ProtoApp::startupTask() {
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        window->raise();
        window->requestActivate();
    }
    // No launch intro yet, so the deferred block runs within the start-up task.
    deferredBlock();
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(AppIcon::render(kDefaultBackground, 512, false))));
}

void ProtoApp::deferredBlock() {
    SystemLoad::watch();
}

} // namespace sorvel::proto

#pragma once

#include "SorvelProto/Journal/Trace.h"
#include "SorvelDiagnostics/DiagnosticsClient.h"
#include "SorvelStorage/UserDefaults.h"
#include "Updates/UpdateDownload.h"
#include "support/ManualClock.h"
#include "support/TestHome.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

namespace sorvel::test {

// What the updater told the user, the journal and the diagnostics log, in a home of its own on a
// manual clock.
struct UpdateWorld {
    TestHome home;
    ManualClock clock;
    QStringList notices;
    QList<std::pair<QString, QString>> announced;
    QStringList journal;
    QList<std::pair<QString, diagnostics::DiagnosticsMetadata>> warnings;

    std::function<void(const QString&)> notify() {
        return [this](const QString& text) { notices.append(text); };
    }
    std::function<void(const QString&, const QString&)> announce() {
        return [this](const QString& title, const QString& detail) { announced.append({title, detail}); };
    }
    std::function<void(proto::Trace::Kind, const QString&)> journalLine() {
        return [this](proto::Trace::Kind kind, const QString& text) { journal.append(proto::Trace::word(kind) + u' ' + text); };
    }
    // A download that tells this world, in its cache folder and settings, on its clock, on glibc 2.36.
    proto::UpdateDownload::Bindings downloadBindings() {
        proto::UpdateDownload::Bindings bindings;
        bindings.package = proto::UpdatePackage::live();
        bindings.folder = proto::UpdateDownload::cacheFolder();
        bindings.defaults = [] { return UserDefaults::standard(); };
        bindings.clock = clock.clock();
        bindings.notify = notify();
        bindings.announce = announce();
        bindings.journal = journalLine();
        bindings.diagnostics = diagnostics();
        bindings.systemVersion = [] { return QStringLiteral("2.36"); };
        return bindings;
    }
    diagnostics::DiagnosticsClient diagnostics() {
        return {[this](diagnostics::DiagnosticsLogLevel, const QString& category, const QString&,
                       const diagnostics::DiagnosticsMetadata& metadata) { warnings.append({category, metadata}); }};
    }
};

} // namespace sorvel::test

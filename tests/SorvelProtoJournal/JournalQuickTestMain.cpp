/*
 * Runs the QML tests of the journal views with their outward effects caught in C++. Before the QML
 * tests load, Setup replaces the hooks for quitting, sounds and notices with lambdas that record
 * into one JournalProbe, then gives that probe to the engine as a context property. The tests read
 * what was recorded and call the probe to read the action journal or prepare the log file. The
 * probe and the temporary home belong to Setup, which main keeps alive for the whole run.
 */
#include "Account/AccountServices.h"
#include "Diagnostics/ConsentState.h"
#include "Diagnostics/DiagnosticsState.h"
#include "Journal/Trace.h"
#include "SorvelAPI/InMemoryAccessTokenStore.h"
#include "SorvelAPI/NetworkAPITransport.h"
#include "SorvelDesignSystem/SorvelFontRegistry.h"
#include "SorvelDiagnostics/DiagnosticsUploadConsent.h"
#include "SorvelProto/Library/LibraryHooks.h"
#include "support/QuickTestRun.h"

#include <QDir>
#include <QFile>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtPlugin>
#include <QtQml/qqmlextensionplugin.h>

// Static QML plugins are linked in only when something refers to them; without these lines the
// imports would not be found at run time.
Q_IMPORT_QML_PLUGIN(Sorvel_DesignSystemPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_JournalPlugin)

// What the journal views did outside themselves, for the QML tests to read, and the few files
// they set up. Every test runs in a home of its own.
class JournalProbe : public QObject {
    Q_OBJECT
    Q_PROPERTY(int quits MEMBER quits NOTIFY changed)
    Q_PROPERTY(QStringList sounds MEMBER sounds NOTIFY changed)
    Q_PROPERTY(QStringList notices MEMBER notices NOTIFY changed)

public:
    // Written directly from C++, which emits nothing by itself: whoever changes one of these must
    // emit changed(), or QML bindings stay stale.
    int quits = 0;
    QStringList sounds;
    QStringList notices;

    // The action journal's lines without their times.
    Q_INVOKABLE QStringList journal() const {
        QFile file(sorvel::proto::Trace::filePath());
        if (!file.open(QIODevice::ReadOnly)) return {};
        QStringList lines;
        // Everything after the first separator is kept, so "14:03:07.25 · экран · список" gives
        // "экран · список"; a line with no separator gives an empty text.
        for (const QString& line :
             QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            lines.append(line.section(QStringLiteral(" · "), 1));
        return lines;
    }
    Q_INVOKABLE void writeLog(int bytes) const {
        const QString path = sorvel::proto::DiagnosticsState::shared().logPath();
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(QByteArray(bytes, 'x'));
    }
    // A folder in the log's place: clearing it fails until unblockLog().
    Q_INVOKABLE void blockLog() const {
        const QString path = sorvel::proto::DiagnosticsState::shared().logPath();
        // The file has to go first, because mkpath cannot make a folder where a file stands. The
        // inner folder keeps the outer one from being empty, so a plain remove fails too.
        QFile::remove(path);
        QDir().mkpath(path + QStringLiteral("/inside"));
    }
    Q_INVOKABLE void unblockLog() const {
        QDir(sorvel::proto::DiagnosticsState::shared().logPath()).removeRecursively();
    }
    Q_INVOKABLE void withholdUploadConsent() const {
        sorvel::diagnostics::DiagnosticsUploadConsent().setEnabled(false);
    }

Q_SIGNALS:
    void changed();
};

class Setup : public QObject {
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable() {
        sorvel::test::useQuickTestHome(m_home.path());
        sorvel::design::SorvelFontRegistry::registerBundledFonts();
        // Whatever the views start sending goes to a closed loopback port, never out.
        sorvel::proto::AccountServices::current().client = [] {
            return sorvel::api::APIClient({QUrl(QStringLiteral("http://127.0.0.1:9/v4/api"))},
                                          std::make_shared<sorvel::api::NetworkAPITransport>(),
                                          std::make_shared<sorvel::api::InMemoryAccessTokenStore>(), nullptr,
                                          {}, sorvel::diagnostics::DiagnosticsClient::noop());
        };
        // The lambdas capture this, so Setup has to outlive every call of these shared hooks. A
        // quit is counted here instead of ending the test run.
        sorvel::proto::ConsentState::shared().quit = [this] {
            ++m_probe.quits;
            Q_EMIT m_probe.changed();
        };
        sorvel::proto::LibraryHooks::shared().tapSound = [this](const QString& sound) {
            note(QStringLiteral("tap ") + sound);
        };
        sorvel::proto::AccountHooks::shared().playSound = [this](const QString& sound) {
            note(QStringLiteral("play ") + sound);
        };
        sorvel::proto::LibraryHooks::shared().showNotice = [this](const QString& text) {
            m_probe.notices.append(text);
            Q_EMIT m_probe.changed();
        };
    }
    void qmlEngineAvailable(QQmlEngine* engine) {
        engine->rootContext()->setContextProperty("JournalProbe", &m_probe);
    }

private:
    void note(const QString& sound) {
        m_probe.sounds.append(sound);
        Q_EMIT m_probe.changed();
    }

    QTemporaryDir m_home;
    JournalProbe m_probe;
};

int main(int argc, char** argv) {
    // A desktop bus that is not there: the reveals fall back to opening the folder.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/sorvel-test-bus");
    Setup setup;
    return sorvel::test::runQuickTests(argc, argv, QUICK_TEST_NAME, &setup);
}

#include "JournalQuickTestMain.moc"

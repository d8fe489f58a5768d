/*
 * Runs the QML tests of the recording pages against a RecordingSetup whose application list,
 * access answer and microphone name are scripted. Setup builds the probe once the application
 * exists, which installs its RecordingSetup as the shared one, and then gives the probe to the QML
 * engine as the context property "probe". From QML, script() decides what the next listing
 * answers, release() lets a held listing go on, and reset() restores the choice but not the
 * script.
 */
#include "Recording/RecordingSetup.h"
#include "SorvelDesignSystem/SorvelFontRegistry.h"
#include "SorvelStorage/Async/Event.h"
#include "support/QuickTestRun.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QVariantMap>
#include <QtPlugin>
#include <QtQml/qqmlextensionplugin.h>
#include <memory>

// A statically linked QML plugin is registered only if something names it; without these lines the
// tests' imports of these modules could not resolve.
Q_IMPORT_QML_PLUGIN(Sorvel_DesignSystemPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_ProtoPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_RecordsPlugin)

namespace {

using sorvel::proto::RecordingSetup;
using sorvel::recorder::RecordableApplication;

// The listing the shared recording setup reads in these tests: what the test scripts, held until
// it lets go when it asks for that.
class RecordingProbe : public QObject {
    Q_OBJECT

public:
    RecordingProbe() {
        sorvel::recorder::RecordableApplicationsClient client{
            [this]() -> QCoro::Task<std::vector<RecordableApplication>> {
                if (m_hold) {
                    m_gate = std::make_unique<sorvel::async::Event>();
                    co_await *m_gate;
                }
                // Failure and list are read after the wait, so a script() call made while the
                // listing is held still decides how it ends.
                if (!m_failure.isEmpty()) throw std::runtime_error(m_failure.toStdString());
                co_return std::vector<RecordableApplication>(m_listed);
            }};
        m_setup = new RecordingSetup(
            client, [this]() -> QCoro::Task<bool> { co_return m_access; },
            [] { return std::optional<QString>(QStringLiteral("Микрофон Тест")); });
        RecordingSetup::useShared(m_setup);
    }

    // apps: [{id, name, sounding}]; failure: a non-empty text makes the listing throw.
    Q_INVOKABLE void script(const QVariantList& apps, bool access, bool hold, const QString& failure) {
        m_listed.clear();
        for (const QVariant& row : apps) {
            const QVariantMap app = row.toMap();
            m_listed.push_back(
                {app.value("id").toString(), app.value("name").toString(), app.value("sounding").toBool()});
        }
        m_access = access;
        m_hold = hold;
        m_failure = failure;
    }
    Q_INVOKABLE void release() {
        if (m_gate) m_gate->set();
    }
    // Back to the initial choice.
    Q_INVOKABLE void reset() {
        m_setup->setSource(sorvel::proto::AudioSource::both);
        m_setup->setApp(std::nullopt);
        m_setup->setPlusMic(true);
    }

private:
    RecordingSetup* m_setup = nullptr;
    std::vector<RecordableApplication> m_listed;
    bool m_access = true;
    bool m_hold = false;
    QString m_failure;
    std::unique_ptr<sorvel::async::Event> m_gate;
};

class Setup : public QObject {
    Q_OBJECT

public Q_SLOTS:
    // Qt Quick Test invokes these slots by name through the meta-object, so a renamed slot would
    // simply stop being called.
    void applicationAvailable() {
        sorvel::design::SorvelFontRegistry::registerBundledFonts();
        m_probe = std::make_unique<RecordingProbe>();
    }
    // The one probe outlives the engine it is given to, so a scripted state or choice lasts until
    // script() or reset() replaces it.
    void qmlEngineAvailable(QQmlEngine* engine) {
        engine->rootContext()->setContextProperty("probe", m_probe.get());
    }

private:
    std::unique_ptr<RecordingProbe> m_probe;
};

} // namespace

int main(int argc, char** argv) {
    Setup setup;
    return sorvel::test::runQuickTests(argc, argv, QUICK_TEST_NAME, &setup);
}

#include "RecordingQuickTestMain.moc"

#include "MeetingsViewsWorld.h"
#include "RecordRegionWorld.h"

#include "SorvelDesignSystem/SorvelFontRegistry.h"
#include "support/PulseAudioFixture.h"
#include "support/QuickTestRun.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Sorvel_DesignSystemPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Meetings_RecordingPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Meetings_ViewsPlugin)

// The meetings views over the real list store, whose clients talk to the meetings double on a
// loopback server, and a private sound server for the player; "world" restarts both and tells
// what the server was sent. "recordWorld" holds the recording store of the record region.
class Setup : public QObject {
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable() {
        sorvel::test::useQuickTestHome(m_home.path());
        sorvel::meetings::RecordRegionWorld::installHelperIcon(m_home.filePath(QStringLiteral("desktop")));
        // The sound server comes before anything opens audio: Qt connects to it once per process.
        m_pulse = std::make_unique<sorvel::test::PulseAudioFixture>();
        sorvel::design::SorvelFontRegistry::registerBundledFonts();
    }
    void qmlEngineAvailable(QQmlEngine* engine) {
        m_world = std::make_unique<sorvel::meetings::MeetingsViewsWorld>();
        engine->rootContext()->setContextProperty(QStringLiteral("world"), m_world.get());
        m_recordWorld = std::make_unique<sorvel::meetings::RecordRegionWorld>(*m_pulse);
        engine->rootContext()->setContextProperty(QStringLiteral("recordWorld"), m_recordWorld.get());
    }
    void cleanupTestCase() {
        m_recordWorld.reset();
        m_world.reset();
        m_pulse.reset();
    }

private:
    QTemporaryDir m_home;
    std::unique_ptr<sorvel::test::PulseAudioFixture> m_pulse;
    std::unique_ptr<sorvel::meetings::MeetingsViewsWorld> m_world;
    std::unique_ptr<sorvel::meetings::RecordRegionWorld> m_recordWorld;
};

int main(int argc, char** argv) {
    Setup setup;
    return sorvel::test::runQuickTests(argc, argv, QUICK_TEST_NAME, &setup);
}

#include "MeetingsViewsQuickTestMain.moc"

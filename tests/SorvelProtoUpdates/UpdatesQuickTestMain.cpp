#include "SorvelDesignSystem/SorvelFontRegistry.h"
#include "SorvelProto/RootState/AppState.h"
#include "SorvelProto/RootState/RootStateWiring.h"
#include "UpdateFixtures.h"
#include "Updates/UpdateDownload.h"
#include "support/BuildTree.h"
#include "support/QuickTestRun.h"

#include <QDir>
#include <QFile>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Sorvel_DesignSystemPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_ProtoPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_PlaybackPlugin)

namespace sorvel::test {

// What the offer card's tests set up around the live updater: a verified update waiting in the
// cache, and work that makes the busy check refuse, so a press answers without installing.
class UpdateProbe : public QObject {
    Q_OBJECT

public:
    // Build 5, "1.4.0", signed with the development key that test builds check against, placed in
    // the cache and verified there as the launch's check would.
    Q_INVOKABLE void offerUpdate() {
        QFile key(sourceDirectory() + QStringLiteral("/tools/SorvelPackage/dev-key/update-dev.pem"));
        if (!key.open(QIODevice::ReadOnly)) qFatal("no development key");
        const QString folder = proto::UpdateDownload::cacheFolder();
        QDir().mkpath(folder);
        package::packEntries(sampleTree(5), key.readAll(), folder + u'/' + proto::UpdateDownload::imageName(5), 0);
        proto::UpdateWord word;
        word.latest = 5;
        word.latestName = QStringLiteral("1.4.0");
        word.minimum = 1;
        proto::UpdateDownload::shared().prepare(word, proto::UpdateTrigger::background);
    }
    Q_INVOKABLE void setRecordingStarts(bool starts) { proto::AppState::shared().setStartingRecording(starts); }
};

} // namespace sorvel::test

class Setup : public QObject {
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable() {
        sorvel::test::useQuickTestHome(m_home.path());
        sorvel::design::SorvelFontRegistry::registerBundledFonts();
        // The updater reads the recording's start and shows its notices as the application lets it.
        sorvel::proto::RootStateWiring::install();
    }
    void qmlEngineAvailable(QQmlEngine* engine) { engine->rootContext()->setContextProperty("UpdateProbe", &m_probe); }

private:
    QTemporaryDir m_home;
    sorvel::test::UpdateProbe m_probe;
};

int main(int argc, char** argv) {
    Setup setup;
    return sorvel::test::runQuickTests(argc, argv, QUICK_TEST_NAME, &setup);
}

#include "UpdatesQuickTestMain.moc"

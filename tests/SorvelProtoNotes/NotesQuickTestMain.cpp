/*
 * Runs the QML tests of the notes views over a temporary home. main gives runQuickTests a Setup,
 * whose slots Qt Quick Test calls as the application and then the engine come up: the first points
 * the run at the home and registers the fonts, the second puts the probe into the QML context. The
 * tests use that probe to write and check files under the notes folder.
 */
#include "SorvelDesignSystem/SorvelFontRegistry.h"
#include "SorvelProto/Notes/NotesState.h"
#include "SorvelVault/VaultNode.h"
#include "support/QuickTestRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

// These plugins are linked statically, so the macro's reference keeps the linker from dropping
// their QML types.
Q_IMPORT_QML_PLUGIN(Sorvel_DesignSystemPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_ProtoPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_PlaybackPlugin)

namespace sorvel::test {

// What the notes views' QML tests set up and look at: files of the notes folder.
class NotesProbe : public QObject {
    Q_OBJECT

public:
    Q_INVOKABLE QString root() const { return proto::NotesState::shared().rootURL(); }
    Q_INVOKABLE QString path(const QString& name) const { return root() + QLatin1Char('/') + name; }
    Q_INVOKABLE void write(const QString& name, const QString& text) const {
        // A name may carry folders, as in "Проект/План.md"; they are made first because opening a
        // file creates none.
        QDir().mkpath(QFileInfo(path(name)).path());
        QFile file(path(name));
        if (file.open(QIODevice::WriteOnly)) file.write(text.toUtf8());
    }
    Q_INVOKABLE bool exists(const QString& path) const { return QFileInfo::exists(path); }
    // The path as the tree names it.
    Q_INVOKABLE QString normalised(const QString& name) const { return vault::vaultNormalized(path(name)); }
};

} // namespace sorvel::test

class Setup : public QObject {
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable() {
        sorvel::test::useQuickTestHome(m_home.path());
        sorvel::design::SorvelFontRegistry::registerBundledFonts();
    }
    void qmlEngineAvailable(QQmlEngine* engine) {
        // The context does not take the probe over; Setup owns it and outlives the run.
        engine->rootContext()->setContextProperty("NotesProbe", &m_probe);
    }

private:
    QTemporaryDir m_home;
    sorvel::test::NotesProbe m_probe;
};

int main(int argc, char** argv) {
    Setup setup;
    return sorvel::test::runQuickTests(argc, argv, QUICK_TEST_NAME, &setup);
}

#include "NotesQuickTestMain.moc"

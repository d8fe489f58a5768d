#include "SorvelDesignSystem/SorvelFontRegistry.h"
#include "support/QuickTestRun.h"

#include <QQmlEngine>
#include <QtPlugin>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Sorvel_DesignSystemPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_DesignPlugin)

// The Qt Quick Test runner of every QML test executable (see sorvel_quick_test).
// Gives every test file the application's fonts and controls style.
class Setup : public QObject {
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable() { sorvel::design::SorvelFontRegistry::registerBundledFonts(); }
    void qmlEngineAvailable(QQmlEngine*) {}
};

int main(int argc, char** argv) {
    Setup setup;
    // The test folder comes as "-input" on the command line, so this unit holds no path of the
    // clone and compiles from the cache in any folder.
    return sorvel::test::runQuickTests(argc, argv, QUICK_TEST_NAME, &setup);
}

#include "QuickTestMain.moc"

/*
 * Runs the Qt Quick tests of the directory named by QUICK_TEST_NAME, with the QML plugins linked
 * in statically and a temporary home of their own.
 */
#include "SorvelDesignSystem/SorvelFontRegistry.h"
#include "support/QuickTestRun.h"

#include <QTemporaryDir>
#include <QtPlugin>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Sorvel_DesignSystemPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_ProtoPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_PeoplePlugin)

class Setup : public QObject {
    Q_OBJECT

public Q_SLOTS:
    // Quick Test calls this once the application object exists, which fonts need, and before QML
    // is loaded.
    void applicationAvailable() {
        sorvel::test::useQuickTestHome(m_home.path());
        sorvel::design::SorvelFontRegistry::registerBundledFonts();
    }

private:
    QTemporaryDir m_home;
};

int main(int argc, char** argv) {
    Setup setup;
    return sorvel::test::runQuickTests(argc, argv, QUICK_TEST_NAME, &setup);
}

#include "ChatQuickTestMain.moc"

#include "SorvelDesignSystem/SorvelFontRegistry.h"

#include <QQmlEngine>
#include <QQuickStyle>
#include <QtPlugin>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>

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
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    Setup setup;
    // The test folder comes as "-input" on the command line (see sorvel_quick_test), so this unit
    // holds no path of the clone and compiles from the cache in any folder.
    return quick_test_main_with_setup(argc, argv, QUICK_TEST_NAME, nullptr, &setup);
}

#include "QuickTestMain.moc"

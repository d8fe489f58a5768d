#include "Platform/Audio/AudioOutputSink.h"
#include "Shell/HeapReturn.h"
#include "Shell/ProtoApp.h"
#include "Shell/ProtoApplication.h"
#include "Shell/SingleInstance.h"
#include "SorvelStorage/PrivateFolder.h"

#include <QApplication>
#include <QQuickStyle>
#include <QtQml/qqmlextensionplugin.h>
#include <csignal>

Q_IMPORT_QML_PLUGIN(Sorvel_DesignSystemPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_ProtoPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_JournalPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_RecordsPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_PlaybackPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_PeoplePlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_CaptionsPlugin)

int main(int argc, char** argv) {
    // Before any thread allocates.
    sorvel::proto::HeapReturn::tune();
    // A closed pipe to a child must fail a write, not end the application.
    std::signal(SIGPIPE, SIG_IGN);
    // Before any thread reads the environment.
    sorvel::platform::AudioOutputSink::nameApplication();
    // The interface runs on X11 (XWayland included) where a display exists.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    sorvel::proto::ProtoApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("SorvelProto"));
    QApplication::setDesktopFileName(QStringLiteral(SORVEL_APP_ID));
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    // Before anything is written there: what the application keeps is its user's alone.
    sorvel::PrivateFolder::makeApplicationFolders();
    // Before anything reads or writes the data folder: a second start hands over to the first.
    using sorvel::proto::SingleInstance;
    const QStringList files = SingleInstance::files(QApplication::arguments());
    switch (SingleInstance::shared().claim(files)) {
    case SingleInstance::Claim::first: break;
    case SingleInstance::Claim::handedOver:
    case SingleInstance::Claim::running: return 0;
    case SingleInstance::Claim::unanswered: return 1;
    }
    sorvel::proto::ProtoApp proto(files);
    return proto.run();
}

#include "Shell/ProtoApp.h"

#include <QApplication>
#include <csignal>

int main(int argc, char** argv) {
    // A closed pipe to a child must fail a write, not end the application.
    std::signal(SIGPIPE, SIG_IGN);
    // The interface runs on X11 (XWayland included) where a display exists.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("SorvelProto"));
    QApplication::setDesktopFileName(QStringLiteral(SORVEL_APP_ID));
    sorvel::proto::ProtoApp proto;
    return proto.run();
}

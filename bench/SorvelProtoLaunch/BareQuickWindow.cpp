// The least Qt Quick program with a window: what the main window's start is measured against.
#include <QGuiApplication>
#include <QQmlApplicationEngine>

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData(R"(
        import QtQuick
        import QtQuick.Window
        Window {
            width: 1224; height: 700; visible: true
            title: "Bare"
            Rectangle {
                anchors.fill: parent
                color: "#f4f1ea"
                Text { anchors.centerIn: parent; text: "Sorvel"; font.pixelSize: 24 }
            }
        }
    )");
    return app.exec();
}

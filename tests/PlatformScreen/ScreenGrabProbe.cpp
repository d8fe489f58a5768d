// Takes one screenshot the way a recording does, on whatever display it is started on, and
// prints the written file's path (nothing when none was written): `ScreenGrabProbe <folder> <second>`.

#include "Recording/RecordShots.h"

#include <QGuiApplication>
#include <QTimer>
#include <cstdio>

namespace {

QCoro::Task<> shoot(QString folder, int second) {
    auto capture = sorvel::proto::RecordShots::capture(folder, second);
    const std::optional<QString> path = co_await capture;
    std::printf("%s\n", path ? qPrintable(*path) : "");
    std::fflush(stdout);
    QCoreApplication::exit(path ? 0 : 1);
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 3) return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int second = QString::fromLocal8Bit(argv[2]).toInt();
    QTimer::singleShot(0, [folder, second] { shoot(folder, second); });
    return app.exec();
}

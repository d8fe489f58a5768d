// Loaded into a program by LD_PRELOAD: when its first Qt Quick window has swapped its first frame,
// writes the monotonic clock's readings (seconds) at that frame and when the application object
// was made to the file SORVEL_FIRST_FRAME_FILE names, and ends the process at once.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace {

timespec applicationMade{};

void swapped() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    if (const char* path = std::getenv("SORVEL_FIRST_FRAME_FILE")) {
        if (FILE* file = std::fopen(path, "w")) {
            std::fprintf(file, "%ld.%09ld %ld.%09ld\n", long(now.tv_sec), now.tv_nsec, long(applicationMade.tv_sec),
                         applicationMade.tv_nsec);
            std::fclose(file);
        }
    }
    ::_exit(0);
}

void watch() {
    ::clock_gettime(CLOCK_MONOTONIC, &applicationMade);
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(1);
    QObject::connect(timer, &QTimer::timeout, [] {
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            auto* quick = qobject_cast<QQuickWindow*>(window);
            if (!quick || quick->property("sorvelProbed").toBool()) continue;
            quick->setProperty("sorvelProbed", true);
            QObject::connect(quick, &QQuickWindow::frameSwapped, quick, swapped, Qt::DirectConnection);
        }
    });
    timer->start();
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(watch)

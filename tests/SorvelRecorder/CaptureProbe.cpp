// Records into the given folder until it is killed: the crash case of the capture tests. Prints
// "recording <host-clock seconds of the start> <seconds the start took>" once both sides run (by
// then each side's stream exists), and each journal line on the error output with the seconds
// since the start, so a kill that lost more than it may can be read.
#include "SorvelRecorder/HostClock.h"
#include "SorvelRecorder/NativeCaptureCoordinator.h"

#include <QCoreApplication>
#include <QUuid>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) return 2;
    using namespace sorvel::recorder;
    NativeCaptureCoordinator coordinator;
    const double launched = HostClock::now();
    coordinator.observeEvents([launched](const CaptureEvent& event) {
        std::fprintf(stderr, "%7.3f %s%s\n", HostClock::now() - launched,
                     event.level == CaptureEvent::Level::failure ? "! " : "", event.journalLine().toUtf8().constData());
    });
    const auto paths = RecordingSessionPaths::inFolder(QString::fromLocal8Bit(argv[1]), QUuid::createUuid());
    // Both tracks start at the recording's origin, taken inside the start: just after this.
    const double started = HostClock::now();
    try {
        coordinator.startNow(paths, RecordingAudioSources::preset());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "start failed: %s\n", error.what());
        return 1;
    }
    std::printf("recording %.6f %.6f\n", started, HostClock::now() - started);
    std::fflush(stdout);
    return app.exec();
}

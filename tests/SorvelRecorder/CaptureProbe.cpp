// Records into the given folder until it is killed: the crash case of the capture tests.
#include "SorvelRecorder/NativeCaptureCoordinator.h"

#include <QCoreApplication>
#include <QUuid>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) return 2;
    using namespace sorvel::recorder;
    NativeCaptureCoordinator coordinator;
    const auto paths = RecordingSessionPaths::inFolder(QString::fromLocal8Bit(argv[1]), QUuid::createUuid());
    try {
        coordinator.startNow(paths, RecordingAudioSources::preset());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "start failed: %s\n", error.what());
        return 1;
    }
    std::printf("recording\n");
    std::fflush(stdout);
    return app.exec();
}

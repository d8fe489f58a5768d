// Records a session through the real recorder and capture into a recordings root until it is
// killed: the crash case of the session tests. Arguments: <recordings root> <session id>.
#include "SorvelRecorder/NativeCaptureCoordinator.h"
#include "SorvelRecorder/NativeRecorderPermissionService.h"
#include "SorvelRecorder/SessionRecorder.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

namespace {

using namespace sorvel::recorder;

QCoro::Task<> startRecording(SessionRecorder& recorder) {
    try {
        auto starting = recorder.start(RecordingAudioSources::preset());
        co_await starting;
        std::printf("recording\n");
        std::fflush(stdout);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "start failed: %s\n", error.what());
        QCoreApplication::exit(1);
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) return 2;
    const auto diagnostics = sorvel::diagnostics::DiagnosticsClient::noop();
    const RecordingSessionID id{QString::fromLocal8Bit(argv[2])};
    SessionRecorder recorder(
        RecordingFileRegistry(QString::fromLocal8Bit(argv[1])),
        std::make_shared<NativeRecorderPermissionService>(diagnostics),
        std::make_shared<NativeCaptureCoordinator>(), nullptr, diagnostics, [id] { return id; },
        [] { return QDateTime::currentDateTimeUtc(); });
    QCoro::Task<> running;
    QTimer::singleShot(0, [&] { running = startRecording(recorder); });
    return app.exec();
}

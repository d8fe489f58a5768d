#include "SorvelTranscriptionWorker.h"

#include "SorvelMeetings/MeetingTrackSources.h"
#include "SorvelModelMirror/ModelMirrorDownloader.h"
#include "SorvelStorage/Async/Detach.h"
#include "SorvelWhisper/BatchTranscriptionSessionLoop.h"
#include "SorvelWhisper/BatchWorkerParent.h"
#include "SorvelWhisper/WhisperBatchSessionRuntime.h"
#include "SorvelWhisper/WhisperBatchTranscription.h"
#include "SorvelWhisper/WhisperLocalTranscriber.h"
#include "StandardInputLines.h"

#include <QCoreApplication>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <thread>
#include <unistd.h>

namespace sorvel::worker {
namespace {

// A parent started with SIGPIPE ignored passes that on through exec; the worker needs the default.
void restoreDefaultSignals() {
    std::signal(SIGPIPE, SIG_DFL);
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_UNBLOCK, &pipe, nullptr);
}

void watchParent(pid_t parent) {
    for (;;) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        if (::getppid() != parent || ::kill(parent, 0) != 0) ::kill(::getpid(), SIGKILL);
    }
}

QCoro::Task<> serve(whisper::BatchTranscriptionSessionLoop& loop, whisper::BatchSessionLines& lines,
                    qint32& status) {
    auto running = loop.run(lines);
    status = co_await running;
    QCoreApplication::exit(0);
}

} // namespace

void SorvelTranscriptionWorker::makeParentWatch() {
    // The application names itself: loading takes a moment, and a parent that ended meanwhile
    // left us adopted, so reading our parent now would watch the wrong process.
    bool named = false;
    const pid_t expected = pid_t(qEnvironmentVariableIntValue(whisper::batchWorkerParentVariable, &named));
    const pid_t parent = named ? expected : ::getppid();
    if (parent < 2) return;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Armed from here on; a parent already gone is not coming back.
    if (::getppid() != parent) ::kill(::getpid(), SIGKILL);
    std::thread(watchParent, parent).detach();
}

int SorvelTranscriptionWorker::takeProtocolOutput() {
    const int protocol = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
        ::dup2(null, STDOUT_FILENO);
        ::close(null);
    }
    return protocol < 0 ? STDOUT_FILENO : protocol;
}

void SorvelTranscriptionWorker::writeLine(int fd, const QByteArray& line) {
    qsizetype written = 0;
    while (written < line.size()) {
        const ssize_t count = ::write(fd, line.constData() + written, size_t(line.size() - written));
        if (count > 0) {
            written += count;
        } else if (count < 0 && errno == EINTR) {
            continue;
        } else {
            return;
        }
    }
}

void SorvelTranscriptionWorker::main(int argc, char** argv) {
    makeParentWatch();
    restoreDefaultSignals();
    const int protocol = takeProtocolOutput();
    QCoreApplication application(argc, argv);
    // A call's mix is decoded side by side from its two tracks.
    whisper::WhisperBatchTranscription::sources() = meetings::MeetingTrackSources::of;

    auto output = std::make_shared<whisper::BatchSessionOutput>(
        [protocol](const QByteArray& line) { writeLine(protocol, line); });
    // Loaded to detect the language, the default choice, until a command names one.
    whisper::WhisperRuntimeConfiguration configuration =
        whisper::WhisperRuntimeConfiguration::approvedBatch(false);
    configuration.languageCode = QString();
    whisper::WhisperLocalTranscriber transcriber(
        std::move(configuration),
        whisper::WhisperModelDownloader::live(mirror::ModelMirrorDownloader::live(std::chrono::seconds(12))));
    transcriber.threadShare = whisper::SpeechEngine::batchWhisper;
    whisper::WhisperBatchSessionRuntime runtime(transcriber);
    whisper::BatchTranscriptionSessionLoop loop(runtime, output);
    StandardInputLines lines;

    qint32 status = 0;
    // Served from the running event loop: a session that ends at once (a cancel line and the end
    // of input already waiting) would otherwise call exit() before exec(), which ignores it.
    QTimer::singleShot(0, &application, [&] {
        async::detach(serve(loop, lines, status), QStringLiteral("сессия расшифровки"));
    });
    QCoreApplication::exec();
    // Nothing is buffered (events go out with write(2)); skipping destructors keeps a detached
    // reader thread or an abandoned engine call from holding up the exit.
    ::_exit(status);
}

} // namespace sorvel::worker

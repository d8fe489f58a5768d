#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>

class QProcessEnvironment;

namespace sorvel::proto {

// One run of an outside program (ffmpeg, ffprobe, yt-dlp, catdoc): an argument list, never a
// shell; its own process group, so ending it also ends what it started; killed with us. A stop
// or the deadline ends the group with SIGTERM, then SIGKILL two seconds later. Main thread.
namespace ToolProcess {

struct Outcome {
    // The program could not be started: the system's reason.
    std::optional<QString> startError;
    int exitCode = -1;
    // Ended by a signal, or by the stop, the deadline or the output cap.
    bool crashed = false;
    bool stopped = false;
    bool timedOut = false;
    bool overflowed = false;

    [[nodiscard]] bool succeeded() const { return !startError && !crashed && exitCode == 0; }
};

struct Options {
    // Each chunk as it arrives, on the main thread; the standard output kept in `output` when
    // none is given.
    std::function<void(const QByteArray&)> onOutput;
    std::function<void(const QByteArray&)> onError;
    std::optional<std::chrono::milliseconds> deadline;
    // More standard output than this ends the run.
    qint64 outputCap = -1;
    // Changes to the environment the program inherits.
    std::function<void(QProcessEnvironment&)> environment;
    std::stop_token stop;
};

struct Run {
    Outcome outcome;
    // The standard output, when no handler took it.
    QByteArray output;
};

// Returns when the program has ended and its output has been read to the end.
QCoro::Task<Run> run(QString program, QStringList arguments, Options options);

// Every program run here and whatever it starts carry this application's mark under this name;
// what it started itself (yt-dlp's ffmpeg) outlives a killed application, so a later queue ends
// the marked processes whose application is gone. Returns how many were signalled.
inline constexpr const char* ownerVariable = "SORVEL_TOOL_OWNER";
int sweepOrphans();

// The first of the candidates that is an executable file, else the program on PATH.
std::optional<QString> locate(const QStringList& candidates, const QString& name);

} // namespace ToolProcess
} // namespace sorvel::proto

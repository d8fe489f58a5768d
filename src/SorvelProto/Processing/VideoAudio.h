#pragma once

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <stop_token>

namespace sorvel::proto {

// Takes the sound of a video file into a small AAC .m4a (mono, 44.1 kHz, 96 kbit/s) in the data
// folder's "Imported", for transcription. A file the FFmpeg libraries open with streams is
// converted in this process on a worker thread; anything else goes to the ffmpeg program. Errors
// are ImportFailure with the user's text; a stop ends the conversion and removes its file.
namespace VideoAudio {

// The 15 video extensions, lower case.
const QSet<QString>& videoExtensions();
// Whether the lower-cased extension of the path is one of them.
bool isVideo(const QString& path);

// Files here are never cloud placeholders: nothing is evicted, nothing needs bringing down.
bool isEvicted(const QString& file);
QCoro::Task<> materialise(QString file, int minutes, std::stop_token stop = {});

// The output folder, created when missing.
QString folder();
// "<name>-<8 upper-case hex>.m4a" in the folder.
QString outputFor(const QString& source);

// Where ffmpeg is looked for before PATH: the resources folder, /usr/bin, /usr/local/bin.
QStringList& ffmpegCandidates();
std::optional<QString> ffmpeg();

enum class Engine { automatic, program };
QCoro::Task<QString> extract(QString source, std::function<void(double)> progress, std::stop_token stop = {},
                             Engine engine = Engine::automatic);

// The texts of the three failures.
QString noEngineText(const QString& extension);
QString failedText(const QString& reason);
QString silentFileText();

// ffmpeg's arguments for the conversion, and ffprobe's for the duration.
QStringList ffmpegArguments(const QString& source, const QString& output);
QStringList probeArguments(const QString& source);
// Progress from one chunk of ffmpeg's error output: one value per "time=", none without a duration.
QList<double> progressIn(const QString& chunk, std::optional<double> duration);
// ffprobe's output as seconds.
std::optional<double> probedSeconds(const QByteArray& output);
// The reason for ffmpeg's last error line.
QString human(const QString& line);

} // namespace VideoAudio
} // namespace sorvel::proto

#include "Processing/VideoAudio.h"

#include "Processing/ImportFailure.h"
#include "Processing/ToolProcess.h"
#include "SorvelRecorder/AacFileEncoder.h"
#include "SorvelRecorder/AudioFileDuration.h"
#include "SorvelRecorder/AudioFileReader.h"
#include "SorvelStorage/AppInfo.h"
#include "SorvelStorage/Async/OffThread.h"
#include "SorvelStorage/SorvelStorage.h"
#include "SorvelWhisper/WhisperError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QUuid>
#include <algorithm>

extern "C" {
#include <libavformat/avformat.h>
}

namespace sorvel::proto::VideoAudio {
namespace {

constexpr int outputRate = 44100;
constexpr int outputBitRate = 96000;

ImportFailure failure(const QString& reason) {
    return ImportFailure(QStringLiteral("VideoAudio.Failure"), failedText(reason), QStringLiteral("failed"));
}

// What the FFmpeg libraries make of a file: opened with streams, and with a sound stream.
struct Probe {
    bool playable = false;
    bool hasAudio = false;
};

Probe probe(const QString& path) {
    Probe found;
    AVFormatContext* context = nullptr;
    const QByteArray file = QFile::encodeName(path);
    if (avformat_open_input(&context, file.constData(), nullptr, nullptr) < 0) return found;
    if (avformat_find_stream_info(context, nullptr) >= 0 && context->nb_streams > 0) {
        found.playable = true;
        found.hasAudio = av_find_best_stream(context, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0;
    }
    avformat_close_input(&context);
    return found;
}

// Only the tail of ffmpeg's error output is kept.
struct Collected {
    QMutex lock;
    QString storage;

    void append(const QString& chunk) {
        QMutexLocker locked(&lock);
        storage += chunk;
        if (storage.size() > 4000) storage = storage.right(2000);
    }
    QString take() {
        QMutexLocker locked(&lock);
        return storage;
    }
};

void encode(const QString& source, const QString& output, std::optional<double> duration,
            const std::function<void(double)>& progress, const std::stop_token& stop) {
    recorder::AudioFileReader reader(source, recorder::AudioFormat::standard(outputRate, 1));
    recorder::AacFileEncoder encoder(output, false, {outputRate, 1, outputBitRate});
    recorder::PcmBuffer buffer(reader.format(), outputRate / 2);
    int64_t frames = 0;
    while (true) {
        if (stop.stop_requested()) throw whisper::CancellationError();
        reader.read(buffer);
        if (buffer.frameLength() == 0) break;
        encoder.write(buffer);
        frames += buffer.frameLength();
        if (duration && *duration > 0 && progress)
            progress(std::min(double(frames) / outputRate / *duration, 1.0));
    }
    encoder.finish();
}

QCoro::Task<QString> runProgram(QString ffmpeg, QString source, QString output, std::function<void(double)> progress,
                                std::stop_token stop) {
    std::optional<double> duration;
    const QString ffprobe = QFileInfo(ffmpeg).dir().filePath(QStringLiteral("ffprobe"));
    if (QFileInfo(ffprobe).isExecutable()) {
        auto probing = ToolProcess::run(ffprobe, probeArguments(source), {.stop = stop});
        const ToolProcess::Run probed = co_await probing;
        if (probed.outcome.stopped) throw whisper::CancellationError();
        if (!probed.outcome.startError) duration = probedSeconds(probed.output);
    }
    QFile::remove(output);
    auto collected = std::make_shared<Collected>();
    ToolProcess::Options options;
    options.stop = stop;
    options.onOutput = [](const QByteArray&) {};
    options.onError = [collected, duration, progress](const QByteArray& bytes) {
        const QString chunk = QString::fromUtf8(bytes);
        if (chunk.isEmpty()) return;
        collected->append(chunk);
        if (!progress) return;
        for (const double value : progressIn(chunk, duration))
            progress(value);
    };
    auto converting = ToolProcess::run(ffmpeg, ffmpegArguments(source, output), std::move(options));
    const ToolProcess::Run ran = co_await converting;
    if (ran.outcome.startError) throw failure(*ran.outcome.startError);
    if (ran.outcome.stopped) {
        QFile::remove(output);
        throw whisper::CancellationError();
    }
    if (ran.outcome.succeeded() && QFileInfo::exists(output)) {
        if (progress) progress(1.0);
        co_return output;
    }
    QFile::remove(output);
    const QStringList lines = collected->take().trimmed().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QString last;
    for (auto line = lines.crbegin(); line != lines.crend(); ++line)
        if (!line->trimmed().isEmpty()) {
            last = line->trimmed();
            break;
        }
    throw failure(human(last));
}

} // namespace

const QSet<QString>& videoExtensions() {
    static const QSet<QString> extensions{
        QStringLiteral("mp4"), QStringLiteral("m4v"), QStringLiteral("mov"),  QStringLiteral("qt"),
        QStringLiteral("webm"), QStringLiteral("mkv"), QStringLiteral("avi"), QStringLiteral("mpg"),
        QStringLiteral("mpeg"), QStringLiteral("wmv"), QStringLiteral("flv"), QStringLiteral("ts"),
        QStringLiteral("m2ts"), QStringLiteral("3gp"), QStringLiteral("ogv")};
    return extensions;
}

bool isVideo(const QString& path) {
    return videoExtensions().contains(QFileInfo(path).suffix().toLower());
}

bool isEvicted(const QString&) {
    return false;
}

QCoro::Task<> materialise(QString file, int minutes, std::stop_token stop) {
    if (!isEvicted(file)) co_return;
    if (minutes <= 0 || stop.stop_requested())
        throw failure(QStringLiteral("файл так и не скачался из облака"));
    throw failure(QStringLiteral("облако не отдаёт файл - открой его в файловом менеджере, чтобы система его скачала"));
}

QString folder() {
    const QString path = storage::SorvelStorage::current().dataDirectory() + QStringLiteral("/Imported");
    QDir().mkpath(path);
    return path;
}

QString outputFor(const QString& source) {
    const QString tag = QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toUpper();
    return folder() + QLatin1Char('/') + QFileInfo(source).completeBaseName() + QLatin1Char('-') + tag +
           QStringLiteral(".m4a");
}

QStringList& ffmpegCandidates() {
    static QStringList candidates = [] {
        QStringList list;
        const QString resources = AppInfo::resourcesDirectory();
        if (!resources.isEmpty()) list << resources + QStringLiteral("/ffmpeg");
        list << QStringLiteral("/usr/bin/ffmpeg") << QStringLiteral("/usr/local/bin/ffmpeg");
        return list;
    }();
    return candidates;
}

std::optional<QString> ffmpeg() {
    return ToolProcess::locate(ffmpegCandidates(), QStringLiteral("ffmpeg"));
}

QCoro::Task<QString> extract(QString source, std::function<void(double)> progress, std::stop_token stop,
                             Engine engine) {
    const QString output = outputFor(source);
    if (engine == Engine::automatic) {
        auto probing = async::offThread([source] { return probe(source); });
        const Probe found = co_await probing;
        if (found.playable) {
            if (!found.hasAudio) throw ImportFailure(QStringLiteral("VideoAudio.Failure"), silentFileText(),
                                                     QStringLiteral("silentFile"));
            auto converting = async::offThread([source, output, progress, stop] {
                try {
                    encode(source, output, recorder::AudioFileDuration::seconds(source), progress, stop);
                } catch (...) {
                    QFile::remove(output);
                    throw;
                }
            });
            try {
                co_await converting;
            } catch (const whisper::CancellationError&) {
                throw;
            } catch (const SorvelError& error) {
                throw failure(error.userText().isEmpty() ? error.traceText() : error.userText());
            }
            co_return output;
        }
    }
    const std::optional<QString> program = ffmpeg();
    if (!program) throw ImportFailure(QStringLiteral("VideoAudio.Failure"), noEngineText(QFileInfo(source).suffix().toLower()),
                                      QStringLiteral("noEngine"));
    auto running = runProgram(*program, source, output, std::move(progress), std::move(stop));
    co_return co_await running;
}

QString noEngineText(const QString& extension) {
    return QLatin1Char('.') + extension + QStringLiteral(" система не открывает сама, а ffmpeg рядом не нашёлся. ") +
           QStringLiteral("Пересохрани файл в mp4 или mov - их приложение читает без посредников.");
}

QString failedText(const QString& reason) {
    return QStringLiteral("Не вышло снять звуковую дорожку: ") + reason;
}

QString silentFileText() {
    return QStringLiteral("В файле нет звуковой дорожки - расшифровывать нечего");
}

QStringList ffmpegArguments(const QString& source, const QString& output) {
    return {QStringLiteral("-nostdin"), QStringLiteral("-y"),       QStringLiteral("-i"),    source,
            QStringLiteral("-vn"),      QStringLiteral("-ac"),      QStringLiteral("1"),     QStringLiteral("-ar"),
            QStringLiteral("44100"),    QStringLiteral("-c:a"),     QStringLiteral("aac"),   QStringLiteral("-b:a"),
            QStringLiteral("96k"),      QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-stats"),
            output};
}

QStringList probeArguments(const QString& source) {
    return {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
            QStringLiteral("format=duration"), QStringLiteral("-of"),
            QStringLiteral("default=noprint_wrappers=1:nokey=1"), source};
}

QList<double> progressIn(const QString& chunk, std::optional<double> duration) {
    QList<double> values;
    if (!duration || *duration <= 0) return values;
    const QStringList pieces = chunk.split(QStringLiteral("time="));
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        const QStringList parts = pieces[i].left(11).trimmed().split(QLatin1Char(':'), Qt::SkipEmptyParts);
        if (parts.size() != 3) continue;
        bool okHours = false;
        bool okMinutes = false;
        bool okSeconds = false;
        const double hours = parts[0].toDouble(&okHours);
        const double minutes = parts[1].toDouble(&okMinutes);
        const double seconds = parts[2].toDouble(&okSeconds);
        if (!okHours || !okMinutes || !okSeconds) continue;
        values.append(std::min((hours * 3600 + minutes * 60 + seconds) / *duration, 1.0));
    }
    return values;
}

std::optional<double> probedSeconds(const QByteArray& output) {
    bool ok = false;
    const double seconds = QString::fromUtf8(output).trimmed().toDouble(&ok);
    if (!ok) return std::nullopt;
    return seconds;
}

QString human(const QString& line) {
    const QString lower = line.toLower();
    if (lower.contains(QLatin1String("invalid data")) || lower.contains(QLatin1String("moov atom")))
        return QStringLiteral("файл повреждён или дописан не до конца");
    if (lower.contains(QLatin1String("no such file"))) return QStringLiteral("файла больше нет на месте");
    if (lower.contains(QLatin1String("permission denied")))
        return QStringLiteral("нет доступа к файлу - перенеси его к себе в папку");
    if (lower.contains(QLatin1String("does not contain any stream")) || lower.contains(QLatin1String("audio stream")))
        return QStringLiteral("в этом файле нет звука");
    return QStringLiteral("ffmpeg отказался разбирать этот файл");
}

} // namespace sorvel::proto::VideoAudio

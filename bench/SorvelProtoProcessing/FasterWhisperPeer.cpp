/*
 * Runs a Python transcription script as a child process on one sound file and turns the JSON it
 * leaves into run records. The model is looked up first, then the script gets its settings as
 * arguments, and its answer is read only after a clean exit. A missing model, a failed process or
 * an unopenable answer comes back as text in `failure`, with `runs` empty.
 */
#include "FasterWhisperPeer.h"

#include "RealSpeech.h"
#include "support/BuildTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <algorithm>
#include <iostream>

namespace sorvel::bench {

FasterWhisperPeer fasterWhisper(const QString& modelName, const QString& sound, const QString& language, int threads,
                                PeerVad vad, const QString& name, int beam, bool previousText) {
    FasterWhisperPeer peer;
    const QString work = test::buildDirectory() + QStringLiteral("/faster-whisper");
    QDir().mkpath(work);
    const QString out = work + QLatin1Char('/') + name + QStringLiteral(".json");
    // An answer left by an earlier run under the same name must go, or it could be read below as
    // this run's.
    QFile::remove(out);
    QString base = modelName;
    const bool int8 = base.endsWith(QStringLiteral("-int8"));
    // Drops the five characters of "-int8": "whisper-small-int8" goes to the script as model
    // "whisper-small" with weights "int8", while a name without the suffix stays whole and gets
    // "float32".
    if (int8) base.chop(5);
    QString model;
    try {
        // The lookup takes the full name, suffix included; only the folder holding the result is
        // passed on, as the cache.
        model = test::realModel(modelName);
    } catch (const std::exception& error) {
        peer.failure = QString::fromUtf8(error.what());
        return peer;
    }
    const QString vadArgument = vad == PeerVad::on ? QStringLiteral("on") : vad == PeerVad::off ? QStringLiteral("off")
                                                                                            : QStringLiteral("both");
    QProcess process;
    // The script's output goes straight to this process's own, which is where the failure text
    // below points.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QStringLiteral("python3"),
                  {test::sourceDirectory() + QStringLiteral("/bench/faster-whisper/run.py"), QStringLiteral("--work"), work,
                   QStringLiteral("--cache"), QFileInfo(model).absolutePath(), QStringLiteral("--model"), base,
                   QStringLiteral("--weights"), int8 ? QStringLiteral("int8") : QStringLiteral("float32"),
                   QStringLiteral("--threads"), QString::number(threads), QStringLiteral("--language"),
                   language.isEmpty() ? QStringLiteral("auto") : language, QStringLiteral("--vad"), vadArgument,
                   QStringLiteral("--beam"), QString::number(std::max(1, beam)), QStringLiteral("--previous-text"),
                   previousText ? QStringLiteral("on") : QStringLiteral("off"),
                   QStringLiteral("--out"), out, sound});
    // The first run makes its environment and converts the model.
    if (!process.waitForFinished(3600 * 1000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        // Also reached when python3 cannot start or the hour's wait (3600 * 1000 ms) runs out; a
        // child still running is then killed as `process` is destroyed.
        peer.failure = QStringLiteral("faster-whisper failed (its output is above)");
        std::cerr << peer.failure.toStdString() << "\n";
        return peer;
    }
    QFile file(out);
    if (!file.open(QIODevice::ReadOnly)) {
        peer.failure = QStringLiteral("faster-whisper left no answer in ") + out;
        return peer;
    }
    // Qt's JSON getters give zero, false or an empty value for an absent key, so a missing figure
    // reads as 0.
    for (const QJsonValue& value : QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("runs")).toArray()) {
        const QJsonObject each = value.toObject();
        FasterWhisperRun run;
        run.vad = each.value(QStringLiteral("vad")).toBool();
        run.seconds = each.value(QStringLiteral("seconds")).toDouble();
        run.cpuSeconds = each.value(QStringLiteral("cpu_seconds")).toDouble();
        run.peakGB = each.value(QStringLiteral("peak_GB")).toDouble();
        for (const QJsonValue& segment : each.value(QStringLiteral("segments")).toArray()) {
            const QJsonObject fields = segment.toObject();
            run.segments.push_back({fields.value(QStringLiteral("start")).toDouble(),
                                    fields.value(QStringLiteral("end")).toDouble(),
                                    fields.value(QStringLiteral("text")).toString()});
        }
        peer.runs.push_back(std::move(run));
    }
    return peer;
}

} // namespace sorvel::bench

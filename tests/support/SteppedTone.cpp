#include "SteppedTone.h"

#include <QFile>
#include <QProcess>
#include <stdexcept>

namespace sorvel::test {

void SteppedTone::write(const QString& path, Container container) const {
    const QString source = QStringLiteral("aevalsrc='%1*sin(2*PI*(%2+%3*floor(t))*t)':s=%4:d=%5:c=mono")
                               .arg(amplitude)
                               .arg(base)
                               .arg(step)
                               .arg(sampleRate)
                               .arg(seconds);
    QStringList arguments{"-v", "error", "-y", "-f", "lavfi", "-i", source};
    switch (container) {
    case Container::m4a:
        arguments << "-c:a"
                  << "aac"
                  << "-b:a"
                  << "128k"
                  << "-f"
                  << "mp4";
        break;
    case Container::caf:
        arguments << "-c:a"
                  << "pcm_s16le"
                  << "-f"
                  << "caf";
        break;
    case Container::killedM4a:
        arguments << "-c:a"
                  << "aac"
                  << "-b:a"
                  << "128k"
                  << "-movflags"
                  << "+frag_keyframe+empty_moov"
                  << "-frag_duration"
                  << "500000"
                  << "-f"
                  << "mp4";
        break;
    }
    arguments << path;
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), arguments);
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitStatus() != QProcess::NormalExit ||
        ffmpeg.exitCode() != 0)
        throw std::runtime_error("ffmpeg: " + ffmpeg.readAllStandardError().toStdString());
    if (container == Container::killedM4a) {
        // Cut inside a fragment: the last one is unreadable, as after a kill.
        QFile file(path);
        if (!file.resize(file.size() * 7 / 10 + 333)) throw std::runtime_error("cannot cut the recording");
    }
}

} // namespace sorvel::test

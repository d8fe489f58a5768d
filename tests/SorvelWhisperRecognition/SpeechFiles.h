#pragma once

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace sorvel::test {

// Generated Russian speech (espeak-ng) and conversions of it (ffmpeg), made once and kept in a
// cache below the temporary folder, so that parallel test processes share them.
struct SpeechFile {
    QString path;
    double duration = 0;
    // The long pauses placed between phrases, in seconds; short pauses separate the others.
    std::vector<std::pair<double, double>> longPauses;
};

class SpeechFiles {
public:
    // About 70 s of phrases with two long pauses (near 20 s and 43 s), 16-bit WAV at 22.05 kHz.
    static const SpeechFile& meeting();
    // A file made by ffmpeg from the meeting file with the given arguments, e.g. {"-c:a", "libmp3lame"}.
    static QString convert(const QString& name, const QStringList& arguments);
    // Runs a program to its end; fails the test when it does not succeed.
    static void run(const QString& program, const QStringList& arguments);
    static QString cacheFolder();
};

} // namespace sorvel::test

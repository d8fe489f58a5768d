#pragma once

#include <QString>
#include <vector>

namespace sorvel::bench {

// faster-whisper on a sound file as our benchmarks' peer (bench/faster-whisper/run.py): the hub's
// Whisper model of one of our real models' names ("whisper-small-int8"), converted by CTranslate2,
// transcribed long-form with the same weights' kind, on `threads` threads.
struct FasterWhisperRun {
    struct Segment {
        double start = 0;
        double end = 0;
        QString text;
    };
    bool vad = true;
    // The transcription alone, the model loaded; processor seconds of all its threads.
    double seconds = 0;
    double cpuSeconds = 0;
    // The peer process's peak resident memory, its model's load included.
    double peakGB = 0;
    std::vector<Segment> segments;
};

struct FasterWhisperPeer {
    std::vector<FasterWhisperRun> runs;
    QString failure;
};

enum class PeerVad { on, off, both };

// `name` names the file of its answer in the build tree's faster-whisper/ folder; `language` empty
// lets the peer detect it; `beam` 5 is faster-whisper's own default, 1 its greedy search;
// `previousText` false decodes each window without the text before it as its prompt, as ours.
FasterWhisperPeer fasterWhisper(const QString& modelName, const QString& sound, const QString& language, int threads,
                                PeerVad vad, const QString& name, int beam = 5, bool previousText = true);

} // namespace sorvel::bench

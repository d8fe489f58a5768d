#pragma once

#include "WhisperDecodeLoop.h"

#include <QString>
#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

struct SherpaOnnxOfflineRecognizer;

namespace sorvel::whisper {

class WhisperStepDecoder;

// What the engine recognised in one piece of audio.
struct RecognizerOutput {
    struct Token {
        QString text;
        // Seconds from the start of the piece; absent when the model gives no token times.
        std::optional<double> start;
        std::optional<double> duration;
        // Given by our own decode loop (the step form); the engine's gives none.
        std::optional<double> logProbability;
    };
    struct Segment {
        double start = 0;
        double duration = 0;
        QString text;
    };

    QString text;
    QString language;
    std::vector<Token> tokens;
    std::vector<Segment> segments;
    // The engine stopped at its token cap for this piece's length rather than at the end of the
    // text, so the piece's tail may be missing.
    bool reachedTokenCap = false;
    // From our own decode loop: the probability that the piece holds no speech, and the
    // temperature of the decode kept (above 0 when greedy decoding looped or lost its way).
    std::optional<double> noSpeechProbability;
    double temperature = 0;
};

// The sherpa-onnx offline Whisper recognizer behind a small interface. The engine ends the whole
// process on a bad configuration and crashes on tiny inputs, so everything it would trip over is
// checked here first: the model files, the encoder's metadata, the tokens table and the language.
class WhisperRecognizer {
public:
    ~WhisperRecognizer();
    WhisperRecognizer(const WhisperRecognizer&) = delete;
    WhisperRecognizer& operator=(const WhisperRecognizer&) = delete;

    // Loads the model of a valid model folder, forcing the language (empty: detected at each
    // piece), with so many encoder threads (the speech thread budget's count for the caller; the
    // decoder takes decoderThreads); ForeignError (domain "sherpa-onnx") with
    // a description when the files would not load.
    // tailPadding is how many frames of silence (10 ms each) the engine adds after a piece before
    // the encoder, up to its 30 s window.
    // With lanes, so many pieces decode at once, each on its caller's thread, through engines
    // that share the model's sessions (one copy of the weights): the encoder's pool is the
    // threads less the other lanes' callers, so all of them together never run more threads than
    // asked for. Without the session tuning in place there is one lane.
    static std::unique_ptr<WhisperRecognizer> create(const QString& modelDirectoryPath,
                                                     const QString& language, int threads = 1,
                                                     int tailPadding = enginePadding, int lanes = 1);
    // The reason create would refuse the folder, if any.
    static std::optional<QString> check(const QString& modelDirectoryPath, const QString& language);

    // 16 kHz mono samples. Shorter input than the engine can take gives an empty output. As many
    // calls as there are lanes run at once, each on an engine of its own; more wait for a lane.
    RecognizerOutput decode(const std::vector<float>& samples) const { return decode(samples, 0); }
    // The same, but where our own loop decodes (decodesPastTheCap) it may go on past the engine's
    // cap for the piece, up to `reach` tokens, timestamps among them, as Whisper's sample length
    // lets a window's text run on. Where it did, the output is the loop's: the text of all its
    // tokens, its segments by their timestamps, its tokens without times (the engine times only
    // those it decoded), and it reached the cap only where the loop stopped at `reach`.
    RecognizerOutput decode(const std::vector<float>& samples, int reach) const;
    [[nodiscard]] bool decodesPastTheCap() const;

    [[nodiscard]] const QString& language() const { return m_language; }
    [[nodiscard]] int threadCount() const { return m_threads; }
    [[nodiscard]] int lanes() const { return int(m_handles.size()); }
    // The most calls of decode that were in an engine at once so far.
    [[nodiscard]] int mostDecodingAtOnce() const;
    // The calls of decode that reached an engine so far: one encoder pass each.
    [[nodiscard]] std::size_t encoderPasses() const;
    // The encoder's intra-op threads, the caller's included.
    [[nodiscard]] int encoderThreads() const { return encoderThreadsOf(m_threads, lanes()); }
    static int encoderThreadsOf(int threads, int lanes) { return std::max(threads - lanes + 1, 1); }
    // The lanes a file's transcription takes with so many threads. A piece's encoder pass costs
    // about four times the processor time of its decoding, whose steps run on one thread: with a
    // lane for every three threads beyond the first, some lane is nearly always in its encoder,
    // and then all the threads are at work.
    static int lanesFor(int threads) { return threads <= 1 ? 1 : 1 + (threads - 1 + 2) / 3; }
    // Whether the lanes take turns at the encoder: for the widest models (medium's 1024 and
    // large's 1280) with three lanes or more, whose passes side by side hold a gigabyte more and
    // measured no faster. Two lanes stay under 3.4 GB with large-v3-turbo, and there a lane
    // waiting for its turn left the encoder's pool of a four-core machine short (3-12 % slower).
    static bool encoderTakesTurns(int audioWidth, int lanes) { return lanes > 2 && audioWidth >= 1024; }
    [[nodiscard]] int tailPadding() const { return m_tailPadding; }
    // Whether a file's pieces are heard within the engine's whole input, silence after each up to
    // 30 s, as Whisper pads every input: for large-v3 and its turbo (128 mel bands). Given its
    // pieces as they are, large-v3-turbo wrote 121 of the accuracy corpus's 170 turns in lower case
    // without a mark, numbers in words («four thousand seventeen twenty nine»), where
    // faster-whisper's greedy search on the same weights wrote every line capitalised and
    // punctuated; within the whole input 86 of 178, and 7 of its 18 situations' records came out
    // better, 2 worse (the lower case left is the decode loop's to mend: Fallback::casedAgain).
    // The smaller models keep the engine's padding (enginePadding).
    [[nodiscard]] bool hearsWholeWindows() const { return m_melBands >= wholeWindowBands; }
    static constexpr int wholeWindowBands = 128;
    // Whether the decoder runs in its step form (the folder has it and it loaded), and its steps so far.
    [[nodiscard]] bool decodesInSteps() const { return m_steps != nullptr; }
    [[nodiscard]] std::size_t stepCalls() const;
    // How a piece is decoded again at higher temperatures (with the step form; the engine's own
    // loop has no fallback): Whisper's own rules by default. Set before the first decode.
    void setFallback(WhisperDecodeLoop::Fallback fallback) { m_fallback = std::move(fallback); }
    // The pieces decoded again at a higher temperature so far.
    [[nodiscard]] std::size_t fallbacks() const;
    // The pieces decoded again with their first word cased (WhisperDecodeLoop::readsCaseless).
    [[nodiscard]] std::size_t casedAgain() const;
    static QString engineVersion();

    // The most tokens the engine's greedy search decodes from sampleCount samples: about 6 per
    // second of audio, never more than half the model's text context.
    static int tokenCap(std::size_t sampleCount, int textContext);
    [[nodiscard]] int tokenCap(std::size_t sampleCount) const { return tokenCap(sampleCount, m_textContext); }
    // Whether an output used up the cap. The engine reports text tokens and segments but not the
    // timestamp tokens it decoded, so those are counted as Whisper writes them: one opening and one
    // closing each segment (the last one may stay open when the cap cuts it).
    static bool reachesTokenCap(const RecognizerOutput& output, int cap);

    // The engine's own padding. A file's pieces keep it: packed close to the window they pay
    // little for it, and each piece's words stay those the engine has always given. Whisper's own
    // input, every piece followed by silence up to 30 s, wrote the accuracy corpus's lines alone
    // better with whisper-tiny but its records worse (an imported meeting 0.018 → 0.134 of its
    // words wrong, whisper-small's quiet call 0.034 → 0.241): only a piece the cap cut gets it.
    static constexpr int enginePadding = 1000;
    // Captions keep the engine's padding too: with a second of it a real model (whisper-tiny on
    // a spoken meeting) wrote more than half its caption words wrong, looping and inventing
    // tags, against a quarter with the engine's own, though a 10 s window then costs the encoder
    // 20 s of frames.
    static constexpr int captionPadding = enginePadding;
    // The decoder's threads, whatever the count asked for. A step is a chain of small products, too
    // short to share out: on four cores shared with stress-ng, the engine's own decoder (whose steps
    // still copied the caches) took 59-84 ms a token and 46-53 ms of processor time on one thread,
    // sherpa-onnx's spinning pool of four 114-207 ms and 194-221 ms.
    static constexpr int decoderThreads = 1;
    // The step form's threads. A lane's decoder steps on its caller's thread while the other lanes
    // keep the cores busy; a single lane's encoder pool sits idle while it decodes, so its step
    // form takes up to three of those threads (no spinning). One step of large-v3-turbo int8, 1 to
    // 4 threads: 29.8, 19.9, 15.6, 13.8 ms on quiet cores and 57.4, 35.9, 25.0, 24.2 ms on four
    // cores shared with stress-ng (whisper-small: 26.0, 17.6, 16.3, 15.2 and 48.1, 33.2, 31.3, 41.5).
    static int stepThreadsOf(int threads, int lanes) { return lanes == 1 ? std::clamp(threads, 1, 3) : 1; }
    static constexpr int sampleRate = 16000;
    // Whisper puts its first timestamp at most 1 s into what it decodes, and leaves out a line
    // whose sound starts later («How much higher?» said 1.06 s in, by whisper-tiny, -small and
    // large-v3-turbo alike): what is decoded again or anew starts at most this long before its
    // first voice.
    static constexpr double quietBeforeVoice = 0.3;
    static constexpr std::size_t minimumSamples = 80;
    // The longest input the engine hears whole: from 2950 feature frames on it drops the end.
    static constexpr std::size_t longestWhole = 2948 * 160;

private:
    WhisperRecognizer(std::vector<const SherpaOnnxOfflineRecognizer*> handles, QString language, int textContext,
                      int threads, int tailPadding, std::unique_ptr<WhisperStepDecoder> steps);

    // The engines, one per lane, and which of them are free.
    std::vector<const SherpaOnnxOfflineRecognizer*> m_handles;
    QString m_language;
    int m_textContext;
    int m_threads;
    int m_tailPadding;
    int m_melBands = 0;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_laneFreed;
    mutable std::vector<bool> m_busy;
    mutable int m_mostBusy = 0;
    mutable std::size_t m_passes = 0;
    mutable std::size_t m_fallbacks = 0;
    mutable std::size_t m_casedAgain = 0;
    WhisperDecodeLoop::Fallback m_fallback;
    // Answers the engines' decoder calls when the folder has the step form.
    std::unique_ptr<WhisperStepDecoder> m_steps;
};

} // namespace sorvel::whisper

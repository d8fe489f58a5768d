#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <span>

struct OrtSession;
struct SherpaOnnxSpeakerEmbeddingExtractor;

namespace sorvel::whisper {

// sherpa-onnx's diarization is one call that runs its models on its caller's thread, one after
// another: the segmentation of every ten-second window, then the embedding of every window's local
// speaker. Each of those runs depends on the samples and the windows' segmentation alone, so
// helper threads compute them ahead of the engine on the same sessions, and the engine's own calls
// are answered with their results (OnnxSessionTuning::Answering). A call is answered only with the
// result for the very input it brings (the window at the same place in the samples, the embedding
// of the same features); any other runs as before, so the spans are the engine's own whatever the
// helpers did.
class SpeakerDiarizerAhead {
public:
    // The engine's sessions, and an extractor on the same embedding session (one copy of the
    // weights) through which the helpers compute the features the engine would.
    struct Models {
        OrtSession* segmentation = nullptr;
        OrtSession* embedding = nullptr;
        const SherpaOnnxSpeakerEmbeddingExtractor* extractor = nullptr;
        int sampleRate = 16000;
    };

    struct Helpers {
        // The most helper threads at once, beside the engine's own.
        int most = 0;
        // Whether they run from the start at the engine's priority (a count fixed for measuring);
        // otherwise they follow `beside`.
        bool fixed = false;
        // Whether a transcription runs beside the diarizer now. While it does, the helpers run at
        // the lowest priority, so they take only the cores its lanes and the rest of the machine
        // leave idle, and the engine never waits for them; once it ends, helpers at the engine's
        // own priority take the share the transcription had.
        std::function<bool()> beside;
        // The engine runs none of its calls itself but waits for the helpers' results: for tests,
        // which then know that the helpers' work fits every call the engine makes.
        bool engineWaits = false;
    };

    // What became of the engine's model calls in one run.
    struct Tally {
        int calls = 0;
        // Answered with a helper's result.
        int answered = 0;
        // A helper's result was there, for other input than the engine's: run by the engine.
        int mismatched = 0;
        // The most helpers that ran at once.
        int helpers = 0;
    };

    // The helpers still running: one at the lowest priority finishes the piece it has after the
    // engine's call has ended (it no longer reads the samples then). The models must outlive them,
    // so the destructor waits for them.
    class Outstanding {
    public:
        Outstanding() = default;
        ~Outstanding();
        Outstanding(const Outstanding&) = delete;
        Outstanding& operator=(const Outstanding&) = delete;
        void enter();
        void leave();

    private:
        std::mutex m_mutex;
        std::condition_variable m_left;
        int m_count = 0;
    };

    // Calls `engine` (the engine's one call over the samples) on this thread with its model calls
    // answered ahead. The samples stay unchanged until it returns.
    static Tally run(const Models& models, std::span<const float> samples, const Helpers& helpers,
                     Outstanding& outstanding, const std::function<void()>& engine);
};

} // namespace sorvel::whisper

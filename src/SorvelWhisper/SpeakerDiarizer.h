#pragma once

#include "SpeakerDiarizerAhead.h"

#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct SherpaOnnxOfflineSpeakerDiarization;

namespace sorvel::whisper {

class SpeakerEmbedder;

// What the diarizer asks of the engine; a value left at 0 takes the engine's own default
// (clusters: decided by the threshold; threshold 0.5; shortest gap kept 0.5 s).
struct SpeakerDiarizerOptions {
    int segmentationThreads = 4;
    int embeddingThreads = 4;
    // A fixed number of speakers; 0 lets the clustering threshold decide.
    int numberOfSpeakers = 0;
    // Cosine distance under which embeddings join one speaker; larger gives fewer speakers.
    float clusterThreshold = 0;
    // Gaps of one speaker shorter than this (seconds) are closed.
    float minimumGap = 0;
    // Threads beside the engine's own that compute its models' calls ahead of it
    // (SpeakerDiarizerAhead): at most so many.
    int helpers = 0;
    // They run from the start at the engine's priority (a count fixed for measuring); otherwise at
    // the lowest while a transcription of this process runs (SpeechThreadBudget::Transcribing),
    // at the engine's once none does.
    bool fixedHelpers = false;
    // The engine waits for the helpers' results instead of running a call itself: for tests.
    bool engineWaitsForHelpers = false;
};

// One span of one speaker, in seconds from the start of the samples.
struct SpeakerDiarizerSegment {
    double start = 0;
    double end = 0;
    int speaker = 0;

    friend bool operator==(const SpeakerDiarizerSegment&, const SpeakerDiarizerSegment&) = default;
};

// sherpa-onnx's offline speaker diarization (pyannote segmentation, speaker embeddings, fast
// clustering) over a model folder holding segmentation.onnx and embedding.onnx, both checked
// before the engine sees them. Unless the number of speakers is fixed, speakers whose centroids
// lie within the clustering threshold are then joined (SpeakerCentroids).
class SpeakerDiarizer {
public:
    static constexpr int sampleRate = 16000;
    static constexpr const char* segmentationFileName = "segmentation.onnx";
    static constexpr const char* embeddingFileName = "embedding.onnx";
    // The engine's own clustering threshold and shortest gap, taken where the options leave 0.
    static constexpr float engineClusterThreshold = 0.5f;
    static constexpr float engineMinimumGap = 0.5f;

    using Progress = std::function<void(double fraction)>;

    ~SpeakerDiarizer();
    SpeakerDiarizer(const SpeakerDiarizer&) = delete;
    SpeakerDiarizer& operator=(const SpeakerDiarizer&) = delete;

    // ForeignError (domain "sherpa-onnx", a SpeakerEngineRefusal code) when the folder would
    // not load.
    static std::unique_ptr<SpeakerDiarizer> create(const QString& folder,
                                                   const SpeakerDiarizerOptions& options);

    // The speakers' spans of 16 kHz mono samples, sorted by start; the progress function gets
    // the completed fraction on the calling thread while the engine works. Blocks for the whole
    // inference; calls are serialised.
    std::vector<SpeakerDiarizerSegment> process(const std::vector<float>& samples,
                                                const Progress& progress = {}) const;

    // What the helpers did for the last process call.
    [[nodiscard]] SpeakerDiarizerAhead::Tally lastAhead() const;

private:
    struct Destroy {
        void operator()(const SherpaOnnxOfflineSpeakerDiarization* diarizer) const;
    };

    struct DestroyExtractor {
        void operator()(const SherpaOnnxSpeakerEmbeddingExtractor* extractor) const;
    };

    SpeakerDiarizer(const SherpaOnnxOfflineSpeakerDiarization* diarizer, std::unique_ptr<SpeakerEmbedder> embedder,
                    const SherpaOnnxSpeakerEmbeddingExtractor* helpersExtractor, SpeakerDiarizerAhead::Models models,
                    const SpeakerDiarizerOptions& options);

    std::unique_ptr<const SherpaOnnxOfflineSpeakerDiarization, Destroy> m_diarizer;
    // Embeds the centroids; none when the number of speakers is fixed.
    std::unique_ptr<SpeakerEmbedder> m_embedder;
    // The helpers' features and embeddings, on the engine's embedding session.
    std::unique_ptr<const SherpaOnnxSpeakerEmbeddingExtractor, DestroyExtractor> m_helpersExtractor;
    SpeakerDiarizerAhead::Models m_models;
    SpeakerDiarizerAhead::Helpers m_helpers;
    float m_threshold;
    float m_minimumGap;
    mutable std::mutex m_mutex;
    mutable SpeakerDiarizerAhead::Tally m_lastAhead;
    // Last, so it goes first: the helpers still finishing a piece end before the models go.
    mutable SpeakerDiarizerAhead::Outstanding m_outstanding;
};

} // namespace sorvel::whisper

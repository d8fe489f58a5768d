#pragma once

#include <QString>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

struct SherpaOnnxSpeakerEmbeddingExtractor;

namespace sorvel::whisper {

// The sherpa-onnx speaker embedding extractor: 16 kHz mono samples in, a vector of unit
// Euclidean length out. The model file is checked before the engine sees it (SpeakerModelCheck).
class SpeakerEmbedder {
public:
    static constexpr int sampleRate = 16000;
    static constexpr const char* modelFileName = "embedding.onnx";

    ~SpeakerEmbedder();
    SpeakerEmbedder(const SpeakerEmbedder&) = delete;
    SpeakerEmbedder& operator=(const SpeakerEmbedder&) = delete;

    // Loads folder/embedding.onnx, which must give vectors of the dimension when one is asked.
    // ForeignError (domain "sherpa-onnx", a SpeakerEngineRefusal code) when it would not load.
    static std::unique_ptr<SpeakerEmbedder> create(const QString& folder, std::optional<int> dimension,
                                                   int threads = 1);

    // The vector of one piece, divided by its length in double precision. ForeignError
    // (notEmbeddable) when the engine has too little audio to embed or the vector has a zero or
    // non-finite length. Calls are serialised.
    std::vector<float> embed(const std::vector<float>& samples) const;

    [[nodiscard]] int dimension() const { return m_dimension; }

private:
    struct Destroy {
        void operator()(const SherpaOnnxSpeakerEmbeddingExtractor* extractor) const;
    };

    SpeakerEmbedder(const SherpaOnnxSpeakerEmbeddingExtractor* extractor, int dimension);

    std::unique_ptr<const SherpaOnnxSpeakerEmbeddingExtractor, Destroy> m_extractor;
    int m_dimension;
    mutable std::mutex m_mutex;
};

} // namespace sorvel::whisper

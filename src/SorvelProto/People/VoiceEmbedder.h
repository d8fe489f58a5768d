#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QThread>
#include <memory>
#include <vector>

namespace sorvel::whisper {
class SpeakerEmbedder;
}

namespace sorvel::proto {

// The speaker-embedding engine of voice prints: one thread of its own owns the extractor and
// embeds one piece at a time, in the order asked; vectors of 192 values, unit length.
class VoiceEmbedder {
public:
    static constexpr int dimension = 192;

    ~VoiceEmbedder();
    VoiceEmbedder(const VoiceEmbedder&) = delete;
    VoiceEmbedder& operator=(const VoiceEmbedder&) = delete;

    // Loads the model folder's embedding.onnx on the engine's thread; ForeignError (domain
    // "sherpa-onnx" and a refusal code) when the engine would not take it.
    static QCoro::Task<std::shared_ptr<VoiceEmbedder>> load(QString folder);

    // 16 kHz mono samples of one piece; ForeignError when the engine cannot embed them.
    QCoro::Task<std::vector<float>> embed(std::vector<float> samples);

private:
    VoiceEmbedder();

    QThread m_thread;
    std::unique_ptr<whisper::SpeakerEmbedder> m_extractor;
};

} // namespace sorvel::proto

#include "VoiceEmbedder.h"

#include "SorvelStorage/Async/EngineCall.h"
#include "SorvelStorage/Async/OffThread.h"
#include "SorvelWhisper/SpeakerEmbedder.h"
#include "SorvelWhisper/SpeechThreadBudget.h"

namespace sorvel::proto {

VoiceEmbedder::VoiceEmbedder() {
    m_thread.setObjectName(QStringLiteral("voice-embedder"));
    m_thread.start();
}

VoiceEmbedder::~VoiceEmbedder() {
    m_thread.quit();
    m_thread.wait();
}

QCoro::Task<std::shared_ptr<VoiceEmbedder>> VoiceEmbedder::load(QString folder) {
    std::shared_ptr<VoiceEmbedder> embedder(new VoiceEmbedder);
    auto loading = async::offThread(embedder->m_thread,
                                    [folder] {
        return whisper::SpeakerEmbedder::create(
            folder, dimension, whisper::SpeechThreadBudget::threads(whisper::SpeechEngine::voiceprint));
    });
    embedder->m_extractor = co_await std::move(loading);
    co_return embedder;
}

QCoro::Task<std::vector<float>> VoiceEmbedder::embed(std::vector<float> samples) {
    const whisper::SpeakerEmbedder* extractor = m_extractor.get();
    auto embedding = async::offThread(
        m_thread, [extractor, samples = std::move(samples)] {
            const async::EngineCall call;
            return extractor->embed(samples);
        });
    co_return co_await std::move(embedding);
}

} // namespace sorvel::proto

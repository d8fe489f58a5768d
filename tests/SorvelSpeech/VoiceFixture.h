#pragma once

#include "LoopbackMirror.h"
#include "SorvelSpeech/SpeechRuntimeConfiguration.h"

#include <QByteArray>
#include <QString>
#include <map>
#include <optional>

namespace sorvel::test {

// The tiny Piper voice of tests/fixtures/models/voice (tools/piper-fixture): every token sounds
// as a tone of its own pitch for 768 samples at 22050 Hz; it says nothing.
QString voiceFixtureDirectory();

// The application's read-aloud configuration with its own download base.
speech::SpeechRuntimeConfiguration voiceConfiguration(const QString& downloadBase);
// Copies a voice folder (model.onnx, tokens.txt, espeak-ng-data/) to where an install puts it.
void installVoice(const QString& repositoryFolder, const QString& from = voiceFixtureDirectory());

// The voice on a loopback mirror as "speech-qwen3-tts" under "linux-x64", and the standard
// defaults' override pointing at it.
class VoiceMirror {
public:
    // An entry's bytes replaced, or left out with nullopt.
    using Changes = std::map<QString, std::optional<QByteArray>>;

    explicit VoiceMirror(const QString& from = voiceFixtureDirectory());

    // The "model" archive (top folder voice/ with model.onnx and tokens.txt) and the "tokenizer"
    // archive (top folder espeak-ng-data/).
    [[nodiscard]] QByteArray modelArchive(const Changes& changes = {}) const;
    [[nodiscard]] QByteArray tokenizerArchive(const Changes& changes = {}) const;
    // Publishes the manifest with the archives given; none leaves that role out.
    void publish(const std::optional<QByteArray>& model, const std::optional<QByteArray>& tokenizer);
    void publish() { publish(modelArchive(), tokenizerArchive()); }

    [[nodiscard]] QUrl manifestURL() const;
    [[nodiscard]] int requestCount();
    [[nodiscard]] LoopbackMirror& mirror() { return m_mirror; }

private:
    QString m_from;
    LoopbackMirror m_mirror;
};

} // namespace sorvel::test

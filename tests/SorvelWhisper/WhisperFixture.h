#pragma once

#include "LoopbackMirror.h"
#include "SorvelWhisper/WhisperLocalTranscriber.h"

#include <QString>

namespace sorvel::test {

// The tiny random-weight Whisper model of tests/fixtures/models/whisper, and its int8 form in
// tests/fixtures/models/whisper-int8.
QString whisperFixtureDirectory();
QString whisperInt8FixtureDirectory();
// The same model made steady (tests/fixtures/models/whisper-steady): each word it writes decides
// the next along one cycle, so small changes of a live capture never turn its text into the loops
// the hallucination filter drops. For tests that follow a recording's words past the filter.
QString whisperSteadyFixtureDirectory();
// With int8, the archive holds both forms, as the mirror serves them.
QByteArray whisperModelZip(const QString& topFolder = QStringLiteral("openai_whisper-fixture"),
                           bool withInt8 = false);
QByteArray whisperTokenizerZip();
// Copies the model files (and tokenizer.json) into a new folder.
void copyWhisperFixture(const QString& modelFolder, const QString& tokenizerFolder);

// The Whisper model on a loopback mirror, under the turbo model's mirror id.
class WhisperMirror {
public:
    // Serves the model of that fixture folder.
    explicit WhisperMirror(const QString& folder = whisperFixtureDirectory());

    // model.zip and tokenizer.zip as published; a manifest listing them for the platform.
    void publish(const QByteArray& modelZip, const QByteArray& tokenizerZip,
                 const QString& platform = QStringLiteral("linux-x64"));
    // Serves the model archive in slow pieces, so readiness sees the download move.
    void slowModelDownload(int pieces, std::chrono::milliseconds pause);

    [[nodiscard]] QUrl manifestURL() const { return m_mirror.url(QStringLiteral("/whisper/manifest.json")); }
    [[nodiscard]] LoopbackMirror& mirror() { return m_mirror; }
    std::vector<LoopbackMirror::File> files;

private:
    LoopbackMirror m_mirror;
    QByteArray m_modelZip;
};

whisper::WhisperRuntimeConfiguration
testConfiguration(const QUrl& manifest, const QString& model = QStringLiteral("large-v3-v20240930_turbo"));
whisper::WhisperModelDownloader liveDownloader();

} // namespace sorvel::test

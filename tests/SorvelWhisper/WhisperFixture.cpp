/*
 * Turns the fixture folders of the source tree into what the tests install from: zips, plain
 * folder copies and a loopback mirror serving a manifest and both archives. The mirror keeps the
 * last published model zip, and slowModelDownload serves those same bytes again in pieces, so it
 * must follow the publish it slows. The constructor already publishes once.
 */
#include "WhisperFixture.h"

#include "ServerDoubles/WhisperArchives.h"
#include "support/BuildTree.h"

#include <QDir>
#include <QFile>

namespace sorvel::test {

QString whisperFixtureDirectory() {
    return sourceDirectory() + QStringLiteral("/tests/fixtures/models/whisper");
}

QString whisperInt8FixtureDirectory() {
    return sourceDirectory() + QStringLiteral("/tests/fixtures/models/whisper-int8");
}

QString whisperSteadyFixtureDirectory() {
    return sourceDirectory() + QStringLiteral("/tests/fixtures/models/whisper-steady");
}

QByteArray whisperModelZip(const QString& top, bool withInt8) {
    QStringList folders{whisperFixtureDirectory()};
    if (withInt8) folders.append(whisperInt8FixtureDirectory());
    return makeZip(doubles::WhisperArchives::modelEntries(folders, top));
}

QByteArray whisperTokenizerZip() {
    return makeZip(doubles::WhisperArchives::tokenizerEntries(whisperFixtureDirectory()));
}

void copyWhisperFixture(const QString& modelFolder, const QString& tokenizerFolder) {
    // QFile::copy creates no folders and never overwrites, so both folders must exist first and
    // should hold no older copies.
    QDir().mkpath(modelFolder);
    QDir().mkpath(tokenizerFolder);
    for (const char* name : {"encoder.onnx", "decoder.onnx", "decoder-steps.onnx", "decoder-calls.onnx", "tokens.txt"})
        QFile::copy(whisperFixtureDirectory() + QLatin1Char('/') + QLatin1String(name),
                    modelFolder + QLatin1Char('/') + QLatin1String(name));
    QFile::copy(whisperFixtureDirectory() + QStringLiteral("/tokenizer.json"),
                tokenizerFolder + QStringLiteral("/tokenizer.json"));
}

WhisperMirror::WhisperMirror(const QString& folder) {
    publish(makeZip(doubles::WhisperArchives::modelEntries({folder})),
            makeZip(doubles::WhisperArchives::tokenizerEntries(folder)));
}

void WhisperMirror::publish(const QByteArray& modelZip, const QByteArray& tokenizerZip,
                            const QString& platform) {
    m_modelZip = modelZip;
    // The model comes first and the tokenizer second; tests pick them by index, for example to
    // spoil the model's checksum.
    files = {m_mirror.file(QStringLiteral("model"), QStringLiteral("/whisper/model.zip"), modelZip,
                           QStringLiteral("archive")),
             m_mirror.file(QStringLiteral("tokenizer"), QStringLiteral("/whisper/tokenizer.zip"),
                           tokenizerZip, QStringLiteral("archive"))};
    m_mirror.publish(QStringLiteral("/whisper/manifest.json"),
                     LoopbackMirror::manifest(QStringLiteral("whisper-large-v3-turbo"), {{platform, files}}));
}

void WhisperMirror::slowModelDownload(int pieces, std::chrono::milliseconds pause) {
    HttpResponse response;
    response.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/zip")));
    // Rounded up, so there are never more than `pieces` chunks: 10 bytes in 4 pieces give a step
    // of 3 and chunks of 3, 3, 3 and 1. `pieces` must be positive.
    const int step = (m_modelZip.size() + pieces - 1) / pieces;
    for (int at = 0; at < m_modelZip.size(); at += step)
        response.withChunk(m_modelZip.mid(at, step), at == 0 ? std::chrono::milliseconds(0) : pause);
    // Only the archive's response changes. The manifest stays valid because the chunks add up to
    // the same bytes.
    m_mirror.publish(QStringLiteral("/whisper/model.zip"), response);
}

whisper::WhisperRuntimeConfiguration testConfiguration(const QUrl& manifest, const QString& model) {
    return whisper::WhisperRuntimeConfiguration(
        model, whisper::WhisperRuntimeConfiguration::defaultModelStorageRootPath(), false, std::nullopt,
        std::nullopt, manifest);
}

whisper::WhisperModelDownloader liveDownloader() {
    return whisper::WhisperModelDownloader::live(
        mirror::ModelMirrorDownloader::live(std::chrono::seconds(12)));
}

} // namespace sorvel::test

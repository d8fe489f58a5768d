#include "VoiceFixture.h"

#include "ServerDoubles/VoiceArchives.h"
#include "SorvelSpeech/TTSMirror.h"
#include "SorvelStorage/UserDefaults.h"
#include "support/BuildTree.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

namespace sorvel::test {
namespace {

QByteArray archiveOf(std::vector<ZipEntry> entries, const VoiceMirror::Changes& changes) {
    std::vector<ZipEntry> out;
    for (ZipEntry& entry : entries) {
        const QString name = entry.name.section(QLatin1Char('/'), 1);
        const auto change = changes.find(name);
        if (change == changes.end()) {
            out.push_back(std::move(entry));
        } else if (change->second) {
            entry.sourcePath.clear();
            entry.data = *change->second;
            out.push_back(std::move(entry));
        }
    }
    return makeZip(out);
}

void copyTree(const QString& from, const QString& to) {
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = QDir(to).filePath(QDir(from).relativeFilePath(source));
        QDir().mkpath(QFileInfo(target).path());
        QFile::remove(target);
        if (!QFile::copy(source, target)) throw std::runtime_error("cannot copy " + source.toStdString());
    }
}

} // namespace

QString voiceFixtureDirectory() {
    return sourceDirectory() + QStringLiteral("/tests/fixtures/models/voice");
}

speech::SpeechRuntimeConfiguration voiceConfiguration(const QString& downloadBase) {
    return {QStringLiteral("aiden"), QStringLiteral("russian"), QStringLiteral("csukuangfj/vits-piper-ru_RU-ruslan-medium"),
            downloadBase, 150, -400.0, 0.6};
}

void installVoice(const QString& repositoryFolder, const QString& from) {
    copyTree(from, repositoryFolder);
}

VoiceMirror::VoiceMirror(const QString& from)
    : m_from(from) {
    UserDefaults::standard()->setValue(QLatin1String(speech::TTSMirror::manifestOverrideKey), manifestURL().toString());
}

QByteArray VoiceMirror::modelArchive(const Changes& changes) const {
    return archiveOf(doubles::VoiceArchives::modelEntries(m_from), changes);
}

QByteArray VoiceMirror::tokenizerArchive(const Changes& changes) const {
    return archiveOf(doubles::VoiceArchives::tokenizerEntries(m_from), changes);
}

void VoiceMirror::publish(const std::optional<QByteArray>& model, const std::optional<QByteArray>& tokenizer) {
    std::vector<LoopbackMirror::File> files;
    if (model) files.push_back(m_mirror.file(QStringLiteral("model"), QStringLiteral("/voice/model.zip"), *model,
                                             QStringLiteral("archive")));
    if (tokenizer)
        files.push_back(m_mirror.file(QStringLiteral("tokenizer"), QStringLiteral("/voice/tokenizer.zip"), *tokenizer,
                                      QStringLiteral("archive")));
    m_mirror.publish(QStringLiteral("/voice/manifest.json"),
                     LoopbackMirror::manifest(QLatin1String(speech::TTSMirror::model),
                                              {{QStringLiteral("linux-x64"), files}}));
}

QUrl VoiceMirror::manifestURL() const {
    return m_mirror.url(QStringLiteral("/voice/manifest.json"));
}

int VoiceMirror::requestCount() {
    return int(m_mirror.server().requests().size());
}

} // namespace sorvel::test

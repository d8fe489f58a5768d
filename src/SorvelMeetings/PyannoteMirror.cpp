/*
 * Locates the two speaker models on disk, tells whether they are there and installs them through
 * the shared speaker model installer. The same missingArtifact check serves callers deciding
 * whether to install and the installer itself, which gets it as a callback. Whatever the installer
 * throws as a standard exception or as one of its own types leaves install as a MirrorError.
 */
#include "PyannoteMirror.h"

#include "SorvelStorage/SorvelStorage.h"
#include "SorvelWhisper/SpeakerDiarizer.h"
#include "SorvelWhisper/SpeakerModelInstall.h"

#include <QDir>
#include <QFileInfo>

namespace sorvel::meetings {
namespace {

using whisper::SpeakerModelInstall::Failure;

PyannoteMirror::MirrorError fromInstallFailure(const Failure& failure) {
    switch (failure.kind()) {
    case Failure::Kind::noModelItem:
        return PyannoteMirror::MirrorError::notReady();
    case Failure::Kind::incomplete:
        return PyannoteMirror::MirrorError::incomplete(failure.detail());
    case Failure::Kind::placement:
        break;
    }
    // Reached by a placement failure, which is wrapped as a mirror client error so that its detail
    // is kept.
    return PyannoteMirror::MirrorError::mirror(mirror::ModelMirrorError::installFailed(failure.detail()));
}

} // namespace

const PyannoteMirror::ModelInfo& PyannoteMirror::segmenterModelInfo() {
    // Built on first use and kept for the rest of the program, so callers may hold the reference.
    static const ModelInfo info{QStringLiteral("segmentation"),
                                {QLatin1String(whisper::SpeakerDiarizer::segmentationFileName)}};
    return info;
}

const PyannoteMirror::ModelInfo& PyannoteMirror::embedderModelInfo() {
    static const ModelInfo info{QStringLiteral("embedding"),
                                {QLatin1String(whisper::SpeakerDiarizer::embeddingFileName)}};
    return info;
}

std::optional<QString> PyannoteMirror::installURL() {
    const QString shared = storage::SorvelStorage::sharedDirectory();
    // An empty or relative folder is refused, as the install path would otherwise depend on the
    // working directory.
    if (!QDir::isAbsolutePath(shared)) return std::nullopt;
    return shared + QLatin1Char('/') + QLatin1String(engineFolder) + QStringLiteral("/models/") +
           QLatin1String(publisherFolder) + QLatin1Char('/') + QLatin1String(repositoryFolder);
}

std::optional<QString> PyannoteMirror::missingArtifact(const QString& root) {
    // Segmentation is checked before embedding, and only existence is tested, not size or content.
    // The description is just a label in the answer: both files lie directly in the root, so
    // "segmentation/segmentation.onnx" doesn't name a subfolder.
    for (const ModelInfo* info : {&segmenterModelInfo(), &embedderModelInfo()})
        for (const QString& artifact : info->artifacts)
            if (!QFileInfo::exists(QDir(info->folder(root)).filePath(artifact)))
                return info->description + QLatin1Char('/') + artifact;
    return std::nullopt;
}

QCoro::Task<QString> PyannoteMirror::install(std::optional<QString> root,
                                             mirror::ModelMirrorDownloader downloader,
                                             mirror::ModelMirrorProgress progress, std::stop_token stop) {
    if (!root) throw MirrorError::noInstallDirectory();
    whisper::SpeakerModelInstall::Request request{
        QLatin1String(model), QLatin1String(manifestOverrideKey), *root,
        [](const QString& folder) { return missingArtifact(folder); }};
    // The specific handlers must stay ahead of std::exception, which would otherwise catch any
    // type derived from it and reduce it to a transfer text.
    try {
        auto installing = whisper::SpeakerModelInstall::install(std::move(request), std::move(downloader),
                                                                std::move(progress), stop);
        co_await std::move(installing);
    } catch (const Failure& failure) {
        throw fromInstallFailure(failure);
    } catch (const mirror::ModelMirrorError& error) {
        throw MirrorError::mirror(error);
    } catch (const std::exception& error) {
        throw MirrorError::transfer(describe(std::current_exception()));
    }
    // The request took a copy of the path, so root still holds it here.
    co_return *root;
}

} // namespace sorvel::meetings

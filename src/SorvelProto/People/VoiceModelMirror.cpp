#include "VoiceModelMirror.h"

#include "SorvelStorage/SorvelStorage.h"
#include "SorvelWhisper/SpeakerEmbedder.h"
#include "SorvelWhisper/SpeakerModelInstall.h"

#include <QDir>
#include <QFileInfo>

namespace sorvel::proto {

QString VoiceModelMirror::installFolder() {
    return storage::SorvelStorage::sharedDirectory() + QStringLiteral("/Models/") + QLatin1String(model);
}

std::optional<QString> VoiceModelMirror::missingFile(const QString& folder) {
    const QString name = QLatin1String(whisper::SpeakerEmbedder::modelFileName);
    if (QFileInfo::exists(QDir(folder).filePath(name))) return std::nullopt;
    return name;
}

QCoro::Task<> VoiceModelMirror::install(QString root, mirror::ModelMirrorDownloader downloader,
                                        mirror::ModelMirrorProgress progress, std::stop_token stop) {
    using whisper::SpeakerModelInstall::Failure;
    whisper::SpeakerModelInstall::Request request{QLatin1String(model), QLatin1String(manifestOverrideKey),
                                                  root,
                                                  [](const QString& folder) { return missingFile(folder); }};
    try {
        auto installing = whisper::SpeakerModelInstall::install(std::move(request), std::move(downloader),
                                                                std::move(progress), stop);
        co_await std::move(installing);
    } catch (const Failure& failure) {
        switch (failure.kind()) {
        case Failure::Kind::noModelItem:
            throw MirrorError::notReady();
        case Failure::Kind::incomplete:
            throw MirrorError::incomplete(failure.detail());
        case Failure::Kind::placement:
            break;
        }
        throw MirrorError::mirror(mirror::ModelMirrorError::installFailed(failure.detail()));
    } catch (const mirror::ModelMirrorError& error) {
        throw MirrorError::mirror(error);
    }
}

} // namespace sorvel::proto

#pragma once

#include "ModelArchiveDownload.h"
#include "ModelManifest.h"
#include "StagedModel.h"

#include <QSet>
#include <chrono>

namespace sorvel::mirror {

// The mirror client: two replaceable operations and the staging of a whole model on top.
struct ModelMirrorDownloader {
    struct FileRequest {
        QUrl url;
        // Where the downloaded file is created: beside its final place, so moves are renames.
        QString folder;
        // The manifest's size; the transfer stops one byte past it. Negative: no cap.
        qint64 maxBytes = -1;
    };

    std::function<QCoro::Task<ModelManifest>(QUrl, std::stop_token)> loadManifest;
    // Returns the path of a downloaded file the caller then owns.
    std::function<QCoro::Task<QString>(FileRequest, ModelMirrorProgress, std::stop_token)> downloadFile;

    static ModelMirrorDownloader live(std::chrono::milliseconds manifestTimeout);

    // Fetches the selected files of one model into a new hidden staging folder
    // ".sorvel-model-mirror-<UUID>" inside parentFolder (no roles: every file of the platform).
    // A failure removes the staging folder before it is rethrown.
    [[nodiscard]] QCoro::Task<StagedModel> stage(QUrl manifestURL, QString model,
                                                 std::optional<QSet<QString>> roles, QString platform,
                                                 QString parentFolder, ModelMirrorProgress progress,
                                                 std::stop_token stop) const;

    // A name that may become one path component: not empty, ".", "..", no "/", NUL or control characters.
    static bool isSafeComponent(const QString& name);
};

} // namespace sorvel::mirror

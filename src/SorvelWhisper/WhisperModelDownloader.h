#pragma once

#include "SorvelModelMirror/ModelMirrorDownloader.h"
#include "WhisperRuntimeConfiguration.h"
#include "WhisperRuntimeInstaller.h"

namespace sorvel::whisper {

struct WhisperMirrorDownloadPlan {
    QString model;
    QString platform;
    QUrl modelArchiveURL;
    QUrl tokenizerArchiveURL;
    QString modelArchiveSHA256;
    QString tokenizerArchiveSHA256;
    qint64 modelArchiveSize = 0;
    qint64 tokenizerArchiveSize = 0;
    qint64 totalBytes = 0;

    friend bool operator==(const WhisperMirrorDownloadPlan&, const WhisperMirrorDownloadPlan&) = default;
};

namespace WhisperMirrorProgress {
// lower + (upper - lower) * f, with f clamped to [0, 1].
double map(double fraction, double lower, double upper);
} // namespace WhisperMirrorProgress

// Resolves the download plan from the manifest and fetches, verifies, unpacks and installs it.
struct WhisperModelDownloader {
    std::function<QCoro::Task<WhisperMirrorDownloadPlan>(WhisperRuntimeConfiguration, std::stop_token)>
        resolveDownloadPlan;
    std::function<QCoro::Task<WhisperMirrorInstall>(WhisperMirrorDownloadPlan, WhisperRuntimeConfiguration,
                                                    mirror::ModelMirrorProgress, std::stop_token)>
        download;

    static WhisperModelDownloader live(mirror::ModelMirrorDownloader mirror);
};

} // namespace sorvel::whisper

#include "SorvelProto/Transcription/ModelPreparationReport.h"

#include "SorvelProto/Shell/BackendDiagnostics.h"
#include "SorvelProto/Shell/ProtoAppVersion.h"
#include "SorvelWhisper/WhisperRuntimeConfiguration.h"

namespace sorvel::proto {
namespace {

QString reportFlag(bool value) {
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

QString ModelPreparationReport::stageName(Stage stage) {
    switch (stage) {
    case Stage::launch:
        return QStringLiteral("launch");
    case Stage::download:
        return QStringLiteral("download");
    case Stage::load:
        return QStringLiteral("load");
    }
    return {};
}

std::function<void()>& ModelPreparationReport::journalUploadRequest() {
    static std::function<void()> request;
    return request;
}

void ModelPreparationReport::live(const ModelPreparationReport& report) {
    // The keys the journal upload lets through and summarises for these events.
    diagnostics::DiagnosticsMetadata metadata{
        {QStringLiteral("stage"), stageName(report.stage)},
        {QStringLiteral("seconds"), QString::number(report.seconds)},
        {QStringLiteral("cold"), reportFlag(report.cold)},
        {QStringLiteral("download"), reportFlag(report.downloaded)},
        {QStringLiteral("limit_s"), QString::number(report.limitSeconds)},
        {QStringLiteral("version"), ProtoAppVersion::current().version},
        {QStringLiteral("model"), whisper::WhisperRuntimeConfiguration::approvedBatch(false).model},
    };
    if (!report.outcome.ready) metadata.insert(QStringLiteral("error_kind"), report.outcome.failureKind);
    if (report.loadSeconds) metadata.insert(QStringLiteral("load_s"), QString::number(*report.loadSeconds));
    if (report.outcome.ready)
        Backend::diagnostics().info(QStringLiteral("transcription.preparation_ready"),
                                    QStringLiteral("Meeting model preparation finished."), metadata);
    else
        Backend::diagnostics().warning(QStringLiteral("transcription.preparation_failed"),
                                       QStringLiteral("Meeting model preparation failed."), metadata);
    if (const auto& request = journalUploadRequest()) request();
}

} // namespace sorvel::proto

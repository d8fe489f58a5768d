// The supervisor's default collaborators and names.

#include "SorvelProto/Journal/Trace.h"
#include "SorvelProto/Services/BackendDiagnostics.h"
#include "SorvelProto/Services/ProtoAppVersion.h"
#include "SorvelProto/Transcription/TranscriptionSessionSupervisor.h"
#include "SorvelProto/Transcription/WorkerTraceText.h"
#include "SorvelRecorder/AudioFileDuration.h"
#include "SorvelStorage/Async/OffThread.h"

#include <cmath>

namespace sorvel::proto {

// A stalled end also carries its stage in the name. A protocol violation leaves the switch and
// takes the final return.
QString TranscriptionSessionSupervisor::endName(const TranscriptionSessionEnd& end) {
    switch (end.kind) {
    case TranscriptionSessionEnd::Case::stalled:
        return QStringLiteral("stalled_") + whisper::toText(end.stage);
    case TranscriptionSessionEnd::Case::exited:
        return QStringLiteral("exited");
    case TranscriptionSessionEnd::Case::shutdown:
        return QStringLiteral("shutdown");
    case TranscriptionSessionEnd::Case::protocolViolation:
        break;
    }
    return QStringLiteral("protocol_violation");
}

// Puts an underscore before each capital and lowers it: unsupportedAudio becomes
// unsupported_audio. A leading capital gives a leading underscore, and a run of capitals is split
// letter by letter.
QString TranscriptionSessionSupervisor::snakeCase(const QString& word) {
    QString snake;
    for (const QChar c : word) {
        if (c.isUpper()) {
            snake += QLatin1Char('_');
            snake += c.toLower();
        } else {
            snake += c;
        }
    }
    return snake;
}

// The path is captured by copy, so the work off the thread does not depend on this coroutine's own
// parameter.
QCoro::Task<std::optional<double>> TranscriptionSessionSupervisor::liveAudioDuration(QString audioPath) {
    auto reading = async::offThread([audioPath] { return recorder::AudioFileDuration::seconds(audioPath); });
    const std::optional<double> seconds = co_await reading;
    // A duration that is missing, NaN, infinite, zero or negative becomes no duration, so callers
    // receive only finite values above zero.
    if (seconds && std::isfinite(*seconds) && *seconds > 0) co_return seconds;
    co_return std::nullopt;
}

void TranscriptionSessionSupervisor::reportSlowPreparation(double seconds) {
    // Formatted once, so the trace and the diagnostic show the same figure. The five minutes in
    // the trace is fixed text and does not follow the argument.
    const QString whole = QString::number(WorkerTraceText::seconds(seconds));
    Trace::write(Trace::Kind::state,
                 QStringLiteral("модель встреч готовится дольше 5 минут: %1 с").arg(whole));
    Backend::diagnostics().warning(
        QStringLiteral("transcription.slow_preparation"),
        QStringLiteral("Meeting model preparation is slower than the approved threshold."),
        {{QStringLiteral("elapsed"), whole},
         {QStringLiteral("seconds"), whole},
         {QStringLiteral("version"), ProtoAppVersion::current().version}});
}

} // namespace sorvel::proto

#pragma once

#include "MeetingDiarizationInference.h"
#include "MeetingDiarizationResult.h"
#include "MeetingDiarizationSegmentPruner.h"
#include "MeetingDiarizationTuning.h"
#include "SorvelDiagnostics/DiagnosticsClient.h"
#include "SorvelModelMirror/ModelMirrorDownloader.h"
#include "SorvelStorage/Clock.h"

#include <QCoro/QCoroTask>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace sorvel::meetings {

// The live local diarizer behind MeetingLocalDiarizerClient: makes sure the speaker models are
// installed, builds the engine once and keeps it, runs it over the whole recording under the
// inference time-out, reports one progress scale from 0 to 1 across preparation and inference,
// labels the engine's spans "speaker_<n>", prunes minor speakers and writes the diagnostics
// events. Confined to the thread it is used on (which runs an event loop); calls interleave
// at their waits.
class PyannoteDiarizerRuntime {
public:
    using Progress = std::function<void(std::optional<double> fraction)>;

    struct Settings {
        MeetingDiarizationTuning tuning;
        std::chrono::milliseconds inferenceTimeout{90'000};
        std::optional<diagnostics::DiagnosticsClient> diagnostics;
        std::optional<QString> modelRoot;
        mirror::ModelMirrorDownloader downloader;
        // The inference deadline counts on it (continuous: through sleep).
        Clock clock = Clock::continuous();
        MeetingDiarizationEngine::Factory makeEngine = MeetingDiarizationEngine::live;
    };

    explicit PyannoteDiarizerRuntime(Settings settings);

    // Progress is reported on this thread. Throws PyannoteMirror::MirrorError (models),
    // ForeignError (audio, engine), MeetingDiarizationError (time-out) or CancellationError.
    QCoro::Task<MeetingDiarizationResult> diarize(QString audioPath, Progress progress,
                                                  std::stop_token stop = {});

    [[nodiscard]] bool hasEngine() const { return m_cachedDiarizer != nullptr; }

private:
    QCoro::Task<std::shared_ptr<MeetingDiarizationInstance>> makeDiarizer(Progress progress,
                                                                          std::stop_token stop);
    QCoro::Task<QString> ensureLocalModels(Progress progress, std::stop_token stop);
    // The pruned spans as the result, with their diagnostics event.
    MeetingDiarizationResult makeResult(MeetingDiarizationPruningOutcome pruned) const;
    void reportPreparationFailure(std::exception_ptr error, const std::stop_token& stop) const;

    Settings m_settings;
    std::shared_ptr<MeetingDiarizationInstance> m_cachedDiarizer;
};

} // namespace sorvel::meetings

/*
 * Turns a recording into labelled speaker spans: it decodes the audio, obtains the engine, runs
 * it, then labels and prunes what comes back. The diarize coroutine drives every step and calls
 * makeDiarizer, which answers from the cached engine or goes through ensureLocalModels and builds
 * one. Decoding, engine building and pruning run in the pool, while the cache is read and written
 * only between waits in makeDiarizer. One progress scale covers the call: preparation ends at 0.7
 * and inference fills the rest.
 */
#include "PyannoteDiarizerRuntime.h"

#include "MeetingDiarizationSegmentPruner.h"
#include "PyannoteMirror.h"
#include "SorvelStorage/Async/OffThread.h"
#include "SorvelWhisper/AudioDecoder.h"
#include "SorvelWhisper/SpeechThreadBudget.h"
#include "SorvelWhisper/WhisperError.h"

#include <algorithm>

namespace sorvel::meetings {
namespace {

double clampedFraction(double value) {
    return std::clamp(value, 0.0, 1.0);
}

// Runs in the pool, so it works only on its arguments and reads no member of the runtime. An
// engine span with speaker 2 becomes "speaker_2" with its start and end unchanged, and the pruner
// then applies both the share and the seconds threshold from the tuning.
MeetingDiarizationPruningOutcome
labelledAndPruned(const std::vector<whisper::SpeakerDiarizerSegment>& segments,
                  const MeetingDiarizationTuning& tuning) {
    std::vector<MeetingDiarizationSegment> labelled;
    labelled.reserve(segments.size());
    for (const auto& segment : segments)
        labelled.emplace_back(QStringLiteral("speaker_") + QString::number(segment.speaker), segment.start,
                              segment.end);
    return MeetingDiarizationSegmentPruner::prune(labelled, tuning.minimumSpeakerSpeechShare,
                                                  tuning.minimumSpeakerSpeechSeconds);
}

} // namespace

PyannoteDiarizerRuntime::PyannoteDiarizerRuntime(Settings settings)
    : m_settings(std::move(settings)) {}

QCoro::Task<MeetingDiarizationResult> PyannoteDiarizerRuntime::diarize(QString audioPath, Progress progress,
                                                                       std::stop_token stop) {
    // Holds its own copy of the callback, so it stays valid across the waits below and inside the
    // inference callback. An empty callback is allowed and simply reports nothing.
    const auto report = [progress](double fraction) {
        if (progress) progress(fraction);
    };
    report(0);
    // One mono signal in both channels of a mixed track: averaged, not summed past ±1.
    auto reading = async::offThread([audioPath] {
        return std::make_shared<const std::vector<float>>(
            whisper::AudioDecoder::decode(audioPath, whisper::AudioDecoder::ChannelMix::average));
    });
    // Waiting here first means that a recording that can't be decoded ends the call before any
    // model is downloaded or engine built.
    std::shared_ptr<const std::vector<float>> samples = co_await std::move(reading);
    auto making = makeDiarizer(progress, stop);
    std::shared_ptr<MeetingDiarizationInstance> diarizer = co_await std::move(making);
    // Inference is mapped onto what is left of the scale: an engine fraction of 0.5 is reported as
    // 0.7 + 0.3 * 0.5 = 0.85.
    report(0.7);
    // sherpa-onnx loads its models when the engine is built: nothing more to load per call.
    report(0.72);
    // Handed over, not shared: the inference thread is their last holder and frees them (an hour is
    // 230 MB, tens of milliseconds to give back), not this thread once the call ends.
    auto inference = withDiarizationInferenceTimeout(
        m_settings.inferenceTimeout, m_settings.clock, std::move(diarizer), std::move(samples),
        [report](double fraction) { report(clampedFraction(0.7 + 0.3 * fraction)); }, stop);
    // A time-out or an engine error surfaces at this wait. The samples and the local engine
    // pointer were moved into the call above, so neither may be used from here on.
    std::vector<whisper::SpeakerDiarizerSegment> segments = co_await std::move(inference);
    report(1);
    // The answer resumes this thread, which may be the window's: the labels and the pruning, which
    // grow with the spans, go to the pool.
    auto pruning = async::offThread([segments = std::move(segments), tuning = m_settings.tuning] {
        // The spans were moved in and the tuning copied, so this job needs nothing that the
        // waiting coroutine still holds.
        return labelledAndPruned(segments, tuning);
    });
    MeetingDiarizationPruningOutcome pruned = co_await std::move(pruning);
    // A stop while they ran ends the call as a stop during the inference does.
    if (stop.stop_requested()) throw whisper::CancellationError();
    // Comes after the stop check, so a stopped call writes no pruning event.
    co_return makeResult(std::move(pruned));
}

QCoro::Task<std::shared_ptr<MeetingDiarizationInstance>>
PyannoteDiarizerRuntime::makeDiarizer(Progress progress, std::stop_token stop) {
    // Copies: QCoro's co_return moves from any non-const lvalue, the cache included.
    if (m_cachedDiarizer) {
        // A cached engine skips the model folder check altogether and jumps straight to the mark
        // where preparation ends.
        if (progress) progress(0.7);
        co_return std::shared_ptr(m_cachedDiarizer);
    }
    auto ensuring = ensureLocalModels(progress, stop);
    const QString folder = co_await std::move(ensuring);
    // The factory, folder and tuning are captured by value, so the pool job doesn't touch
    // m_settings.
    auto building = async::offThread(
        [factory = m_settings.makeEngine, folder, tuning = m_settings.tuning] {
            // Counted here, off the calling thread: the budget reads the machine's files.
            const whisper::SpeechThreadBudget::DiarizerThreads threads = whisper::SpeechThreadBudget::diarizerThreads();
            whisper::SpeakerDiarizerOptions options = tuning.engineOptions(threads.engine);
            options.helpers = threads.helpers;
            options.fixedHelpers = threads.fixed;
            return std::make_shared<MeetingDiarizationInstance>(factory(folder, options));
        });
    auto instance = co_await std::move(building);
    // Two calls can both find the cache empty and each build an engine, because they interleave at
    // the waits above. The first to arrive here stores its engine; the later one drops its own and
    // returns the stored one, so both end up sharing it.
    if (!m_cachedDiarizer) m_cachedDiarizer = std::move(instance);
    co_return std::shared_ptr(m_cachedDiarizer);
}

QCoro::Task<QString> PyannoteDiarizerRuntime::ensureLocalModels(Progress progress, std::stop_token stop) {
    try {
        // Thrown inside the try so that a missing install directory is reported to diagnostics
        // like any other preparation failure.
        if (!m_settings.modelRoot) throw PyannoteMirror::MirrorError::noInstallDirectory();
        const QString root = *m_settings.modelRoot;
        // With both model files in place the mirror isn't contacted.
        if (!PyannoteMirror::missingArtifact(root)) {
            if (progress) progress(0.7);
            co_return root;
        }
        auto installing = PyannoteMirror::install(
            root, m_settings.downloader,
            [progress](std::optional<double> fraction) {
                // The download is squeezed into the preparation part: 0.5 is reported as 0.35, and
                // an unknown fraction counts as 0.
                if (progress) progress(clampedFraction(0.7 * fraction.value_or(0)));
            },
            stop);
        co_await std::move(installing);
        if (m_settings.diagnostics)
            m_settings.diagnostics->info(QStringLiteral("diarization.models_from_mirror"),
                                         QStringLiteral("Speaker models installed from the Sorvel mirror."));
        co_return root;
    } catch (...) {
        // Only logs; the bare throw after it passes the same exception on with its type intact.
        reportPreparationFailure(std::current_exception(), stop);
        throw;
    }
}

void PyannoteDiarizerRuntime::reportPreparationFailure(std::exception_ptr error,
                                                       const std::stop_token& stop) const {
    // The token is asked, not the exception type, because the install can turn a stop into a
    // transfer MirrorError, which looks like a failed download.
    if (!m_settings.diagnostics || stop.stop_requested()) return;
    QString kind = QStringLiteral("other");
    // Rethrowing is how the type behind an exception_ptr is found. Anything but a MirrorError
    // lands in the empty handler and keeps "other".
    try {
        std::rethrow_exception(error);
    } catch (const PyannoteMirror::MirrorError& mirrorError) {
        // Every MirrorError except the missing directory counts as "download", including an
        // incomplete archive and a manifest without the models.
        kind = mirrorError.kind() == PyannoteMirror::MirrorError::Case::noInstallDirectory
                   ? QStringLiteral("install_directory")
                   : QStringLiteral("download");
    } catch (...) {
    }
    m_settings.diagnostics->warning(QStringLiteral("diarization.preparation_failed"),
                                    QStringLiteral("Speaker models preparation failed."),
                                    {{QStringLiteral("error_kind"), kind}});
}

MeetingDiarizationResult PyannoteDiarizerRuntime::makeResult(MeetingDiarizationPruningOutcome pruned) const {
    if (m_settings.diagnostics)
        m_settings.diagnostics->info(
            QStringLiteral("diarization.speakers_pruned"),
            QStringLiteral("Diarization speaker clusters pruned."),
            {{QStringLiteral("raw_speaker_count"), QString::number(pruned.rawSpeakerCount)},
             {QStringLiteral("kept_speaker_count"), QString::number(pruned.keptSpeakerCount)},
             {QStringLiteral("segment_count"), QString::number(pruned.segments.size())}});
    // The spans are moved out only after the event above has read their count.
    return {std::move(pruned.segments)};
}

} // namespace sorvel::meetings

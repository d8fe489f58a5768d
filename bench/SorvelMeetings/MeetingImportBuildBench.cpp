// The import the recording flow builds after speaker separation, for a two-hour meeting (3,000
// transcript segments, 6 speakers): the build itself, which runs in an effect off the main
// thread, against what the reducer still does on the main thread (taking the transcript, the
// separation's answer, then the built import into the import request), and one copy of the
// segments.
#include "SorvelMeetings/MeetingRecordingFeature.h"
#include "SorvelMeetings/MeetingTranscriptImportDTO.h"

#include <benchmark/benchmark.h>

using namespace sorvel::meetings;

namespace {

constexpr int segmentCount = 3000;
constexpr int speakerCount = 6;
constexpr double segmentSeconds = 2.4;

MeetingTranscriptImportDTO transcript() {
    std::vector<MeetingTranscriptSegmentImportDTO> segments;
    QStringList text;
    for (int i = 0; i < segmentCount; ++i) {
        MeetingTranscriptSegmentImportDTO segment;
        segment.start = i * segmentSeconds;
        segment.end = segment.start + segmentSeconds * 0.9;
        segment.text = QStringLiteral("Фраза номер %1 о планах на квартал.").arg(i);
        text << segment.text;
        segments.push_back(segment);
    }
    return MeetingTranscriptImportDTO(text.join(QLatin1Char(' ')), std::move(segments), QStringLiteral("ru"));
}

std::vector<MeetingDiarizationSegment> speakerSpans() {
    std::vector<MeetingDiarizationSegment> spans;
    // A speaker keeps the floor for five segments at a time.
    for (int i = 0; i < segmentCount / 5; ++i)
        spans.push_back({QStringLiteral("spk%1").arg(i % speakerCount), i * 5 * segmentSeconds,
                         (i + 1) * 5 * segmentSeconds});
    return spans;
}

MeetingRecordingFeature feature() {
    // Only the diagnostics client is used by the reducer's steps.
    MeetingBackendClient backend;
    return MeetingRecordingFeature{
        .recorder = MeetingNativeRecorderClient(nullptr, nullptr, nullptr, nullptr, nullptr),
        .applications = sorvel::recorder::RecordableApplicationsClient::empty(),
        .transcriptAudio = MeetingTranscriptAudioLocator::noop(),
        .transcriber = MeetingLocalTranscriberClient(MeetingLocalTranscriberClient::Transcribe{}),
        .diarizer = MeetingLocalDiarizerClient::unavailable(QStringLiteral("bench")),
        .transcriptionGate = MeetingTranscriptionGateClient(MeetingTranscriptionGateClient::RequireReady{}),
        .transcriptionRuntime = MeetingTranscriptionRuntimeClient(MeetingTranscriptionRuntimeClient::Readiness{},
                                                                  MeetingTranscriptionRuntimeClient::PrepareEvents{}),
        .backend = backend,
        .files = MeetingRecordingFilesClient(nullptr, nullptr, nullptr),
        .vault = MeetingVaultClient::disabled(),
        .now = [] { return QDateTime::currentDateTimeUtc(); },
        .diagnostics = sorvel::diagnostics::DiagnosticsClient::noop(),
    };
}

void DiarizedImportOfTwoHours(benchmark::State& state) {
    const auto dto = transcript();
    const auto spans = speakerSpans();
    for (auto _ : state) {
        std::exception_ptr failure;
        auto built =
            MeetingRecordingFeature::buildDiarizedImport(dto, spans, QStringLiteral("spk0"), failure);
        benchmark::DoNotOptimize(built);
    }
}
BENCHMARK(DiarizedImportOfTwoHours)->Unit(benchmark::kMillisecond);

sorvel::whisper::TranscriptionResult transcriptionOf(const MeetingTranscriptImportDTO& dto) {
    sorvel::whisper::TranscriptionResult result;
    result.text = dto.text;
    result.languageCode = dto.languageCode;
    for (const auto& segment : dto.segments) {
        sorvel::whisper::TranscriptionSegment piece;
        piece.id = qint64(result.segments.size());
        piece.startTime = segment.start;
        piece.endTime = segment.end;
        piece.text = segment.text;
        result.segments.push_back(std::move(piece));
    }
    return result;
}

// The transcription result read for the import (its text cleaned), now in the transcription's
// effect off the main thread.
void TranscriptOfTwoHoursRead(benchmark::State& state) {
    const auto result = transcriptionOf(transcript());
    for (auto _ : state) {
        MeetingTranscriptImportDTO read(result);
        benchmark::DoNotOptimize(read);
    }
}
BENCHMARK(TranscriptOfTwoHoursRead)->Unit(benchmark::kMillisecond);

// The reducer's steps on the main thread, one at a time; the effects they return are not run.
struct ReducerSteps {
    MeetingTranscriptImportDTO dto = transcript();
    std::vector<MeetingDiarizationSegment> spans = speakerSpans();
    MeetingRecordingFeature recording = feature();
    MeetingRecordingFeature::State diarizing;

    ReducerSteps() {
        diarizing.status = MeetingRecordingStatus::diarizing;
        MeetingDraftResponse draft;
        draft.importJob.id = QStringLiteral("imp-1");
        diarizing.draftResponse = draft;
        diarizing.transcript = dto;
    }
    void run(benchmark::State& state, const MeetingRecordingFeature::Action& action) const {
        for (auto _ : state) {
            auto current = diarizing;
            auto effect = recording.reduce(current, action);
            benchmark::DoNotOptimize(effect);
            benchmark::DoNotOptimize(current);
        }
    }
};

// The transcription's answer, read off the main thread already: kept, and the separation started.
void ReducerTakesTheTranscript(benchmark::State& state) {
    ReducerSteps steps;
    steps.diarizing.status = MeetingRecordingStatus::transcribing;
    steps.diarizing.transcript.reset();
    steps.run(state, MeetingRecordingActions::TranscriptionCompleted{transcriptionOf(steps.dto), 1500, steps.dto});
}
BENCHMARK(ReducerTakesTheTranscript)->Unit(benchmark::kMillisecond);

// The separation's answer: the kept transcript and the speakers handed to the build.
void ReducerTakesTheSeparation(benchmark::State& state) {
    const ReducerSteps steps;
    steps.run(state, MeetingRecordingActions::DiarizationCompleted{transcriptionOf(steps.dto), steps.spans,
                                                                   QStringLiteral("spk0"), 1500});
}
BENCHMARK(ReducerTakesTheSeparation)->Unit(benchmark::kMillisecond);

// The built import: the import request and the note made, the import started.
void ReducerStartsTheImport(benchmark::State& state) {
    const ReducerSteps steps;
    std::exception_ptr failure;
    auto built = MeetingRecordingFeature::buildDiarizedImport(steps.dto, steps.spans, QStringLiteral("spk0"), failure);
    steps.run(state, MeetingRecordingActions::DiarizedImportBuilt{std::move(built), steps.dto, true, 1500});
}
BENCHMARK(ReducerStartsTheImport)->Unit(benchmark::kMillisecond);

void OneCopyOfTheSegments(benchmark::State& state) {
    const auto dto = transcript();
    for (auto _ : state) {
        auto copy = dto.segments;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(OneCopyOfTheSegments)->Unit(benchmark::kMillisecond);

} // namespace

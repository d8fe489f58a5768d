// The import the recording reducer builds on the main thread after speaker separation, for a
// two-hour meeting (3,000 transcript segments, 6 speakers), against one copy of those segments.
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
    // Only the diagnostics client is used by the build.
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
    const auto recording = feature();
    for (auto _ : state) {
        auto built = recording.buildDiarizedImport(dto, spans, QStringLiteral("spk0"));
        benchmark::DoNotOptimize(built);
    }
}
BENCHMARK(DiarizedImportOfTwoHours)->Unit(benchmark::kMillisecond);

void OneCopyOfTheSegments(benchmark::State& state) {
    const auto dto = transcript();
    for (auto _ : state) {
        auto copy = dto.segments;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(OneCopyOfTheSegments)->Unit(benchmark::kMillisecond);

} // namespace

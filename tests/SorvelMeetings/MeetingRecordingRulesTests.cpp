// The recording flow's pure rules: raw values, the source quota gate, the default title and the
// diagnostics words.

#include "SorvelMeetings/MeetingDiarizationError.h"
#include "SorvelMeetings/MeetingRecordingDiagnostics.h"
#include "SorvelMeetings/MeetingRecordingError.h"
#include "SorvelMeetings/MeetingRecordingSetupPresentation.h"
#include "SorvelMeetings/MeetingRecordingValues.h"

#include "SorvelAPI/APIError.h"
#include "SorvelRecorder/RecorderError.h"
#include "SorvelWhisper/WhisperError.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace sorvel::meetings {
namespace {

using Gate = MeetingRecordingSourceQuotaGate;
namespace Diag = MeetingRecordingDiagnostics;

TEST(MeetingRecordingValuesTest, RawValuesAreTheCaseNamesAndOnlyWholeNamesReadBack) {
    for (auto status : MeetingRecordingStatuses::allCases) {
        EXPECT_EQ(MeetingRecordingStatuses::fromRawValue(MeetingRecordingStatuses::rawValue(status)), status);
    }
    EXPECT_EQ(MeetingRecordingStatuses::rawValue(MeetingRecordingStatus::checkingTranscriptionRuntime),
              "checkingTranscriptionRuntime");
    EXPECT_EQ(MeetingRecordingStatuses::rawValue(MeetingRecordingStatus::creatingDraft), "creatingDraft");
    for (const char* bad : {"CheckingTranscriptionRuntime", "checking", "", "idle "}) {
        EXPECT_FALSE(MeetingRecordingStatuses::fromRawValue(QString::fromLatin1(bad))) << bad;
    }
    const std::pair<MeetingRecordingFailedStep, const char*> steps[] = {
        {MeetingRecordingFailedStep::transcriptionRuntime, "transcriptionRuntime"},
        {MeetingRecordingFailedStep::recorder, "recorder"},
        {MeetingRecordingFailedStep::recordingFile, "recordingFile"},
        {MeetingRecordingFailedStep::transcription, "transcription"},
        {MeetingRecordingFailedStep::draft, "draft"},
        {MeetingRecordingFailedStep::importing, "importing"},
    };
    for (auto [step, raw] : steps) {
        EXPECT_EQ(MeetingRecordingFailedSteps::rawValue(step), QString::fromLatin1(raw));
        EXPECT_EQ(MeetingRecordingFailedSteps::fromRawValue(QString::fromLatin1(raw)), step);
    }
    EXPECT_FALSE(MeetingRecordingFailedSteps::fromRawValue("Draft"));
}

TEST(MeetingRecordingValuesTest, TheGateFollowsTheUsageAndSaysWhyItRefuses) {
    struct Case {
        qint64 used;
        std::optional<qint64> limit;
        Gate expected;
    };
    const Case cases[] = {
        {4, 5, Gate::allowed()},     {5, 5, Gate::blocked(5, 5)}, {7, 5, Gate::blocked(7, 5)},
        {99, std::nullopt, Gate::allowed()}, {0, 0, Gate::blocked(0, 0)},
    };
    for (const auto& c : cases) {
        api::ImportPlanUsage usage;
        usage.sourcesUsed = c.used;
        usage.sourcesLimit = c.limit;
        EXPECT_EQ(Gate::loaded(usage), c.expected) << c.used;
    }

    EXPECT_TRUE(Gate::allowed().canStartRecording());
    EXPECT_FALSE(Gate::loading().canStartRecording());
    EXPECT_FALSE(Gate::blocked(5, 5).canStartRecording());
    EXPECT_FALSE(Gate::unavailable("x").canStartRecording());

    EXPECT_EQ(Gate::allowed().message(), std::nullopt);
    EXPECT_EQ(Gate::unavailable("").message(), QString());
    EXPECT_EQ(Gate::loading().message(), "Проверяю лимит источников. Подожди немного.");
    EXPECT_EQ(Gate::blocked(5, 5).message(),
              "Лимит источников исчерпан: 5/5 источников. Освободи место, чтобы записывать новые встречи.");
    EXPECT_FALSE(MeetingRecordingTexts::sourceLimitReachedMessage().contains(QLatin1Char('5')));
    EXPECT_NE(Gate::blocked(5, 5), Gate::blocked(5, 6));
    EXPECT_NE(Gate::unavailable("a"), Gate::unavailable("b"));
}

TEST(MeetingRecordingSetupPresentationTest, TheTypedTitleWinsOverTheDateInTheGivenZone) {
    const QDateTime instant(QDate(2026, 3, 5), QTime(9, 7), QTimeZone("Europe/Moscow"));
    const QTimeZone moscow("Europe/Moscow");
    const QTimeZone tokyo("Asia/Tokyo");
    EXPECT_EQ(MeetingRecordingSetupPresentation::defaultTitle(instant, moscow), "Встреча 05.03 09:07");
    EXPECT_EQ(MeetingRecordingSetupPresentation::defaultTitle(instant, tokyo), "Встреча 05.03 15:07");
    const std::pair<const char*, const char*> cases[] = {
        {"  Планёрка \n", "Планёрка"},
        {"", "Встреча 05.03 09:07"},
        {"   \t", "Встреча 05.03 09:07"},
        {"Два  пробела", "Два  пробела"},
    };
    for (auto [input, expected] : cases) {
        EXPECT_EQ(MeetingRecordingSetupPresentation::effectiveTitle(QString::fromUtf8(input), instant, moscow),
                  QString::fromUtf8(expected))
            << input;
    }
}

template <typename E> std::exception_ptr thrown(E error) { return std::make_exception_ptr(std::move(error)); }

TEST(MeetingRecordingDiagnosticsTest, EveryErrorFamilyHasItsKindAndCode) {
    const auto http500 = api::APIError::httpStatus(500, 0, std::nullopt);
    struct Case {
        std::exception_ptr error;
        const char* kind;
        const char* code;
    };
    const Case cases[] = {
        {thrown(http500), "api", "http_500"},
        {thrown(api::APIError::httpStatus(402, 3, QStringLiteral("x"))), "api", "http_402"},
        {thrown(api::APIError::decoding("d")), "api", "decoding"},
        {thrown(api::APIError::transport("t")), "api", "transport"},
        {thrown(api::APIError::invalidResponse()), "api", "invalid_response"},
        {thrown(api::APIError::missingAccessToken()), "api", "missing_access_token"},
        {thrown(api::APIError::refreshFailed()), "api", "refresh_failed"},
        {thrown(api::APIError::unauthorized()), "api", "unauthorized"},
        {thrown(recorder::RecorderError(recorder::RecorderError::Case::captureStopUnconfirmed)), "recorder",
         "captureStopUnconfirmed"},
        {thrown(recorder::RecorderError(recorder::RecorderError::Case::noAudioSourceSelected, "why")), "recorder",
         "noAudioSourceSelected"},
        {thrown(whisper::WhisperError::modelDownloadFailed("m", "r")), "whisper", "model_download_failed"},
        {thrown(whisper::WhisperError::modelUnsupportedOnDevice("m", "d")), "whisper", "model_unsupported_on_device"},
        {thrown(whisper::WhisperError::modelMirrorPlatformUnavailable("p", "s")), "whisper",
         "model_mirror_platform_unavailable"},
        {thrown(whisper::WhisperError::chunkLost()), "whisper", "chunk_lost"},
        {thrown(whisper::WhisperError::cancelled()), "whisper", "cancelled"},
        {thrown(MeetingDiarizationError::emptySegments()), "diarization", "diarization_empty_segments"},
        {thrown(MeetingDiarizationError::unavailable("r")), "diarization", "diarization_unavailable"},
        {thrown(MeetingRecordingError::api(http500)), "meeting_recording", "api"},
        {thrown(MeetingRecordingError::transcriptionRuntime(whisper::WhisperError::chunkLost())),
         "meeting_recording", "transcription_runtime"},
        {thrown(MeetingRecordingError::recorder(recorder::RecorderError::Case::notRecording)), "meeting_recording",
         "recorder"},
        {thrown(MeetingRecordingError::recordingFileMissing("s")), "meeting_recording", "recording_file_missing"},
        {thrown(MeetingRecordingError::sourceLimitReached("любой текст")), "meeting_recording",
         "free_sources_limit_reached"},
        {thrown(MeetingRecordingError::unexpected("u")), "meeting_recording", "unexpected"},
        {thrown(std::runtime_error("plain")), "unexpected", "unexpected"},
        {nullptr, "unexpected", "unexpected"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Diag::recordingErrorKind(c.error), QString::fromLatin1(c.kind)) << c.code;
        EXPECT_EQ(Diag::recordingErrorCode(c.error), QString::fromLatin1(c.code)) << c.code;
    }
}

TEST(MeetingRecordingDiagnosticsTest, RuntimeStatesAndElapsedTimeHaveTheirWords) {
    using S = whisper::WhisperRuntimeState;
    const std::pair<S, const char*> cases[] = {
        {S{S::Unavailable{"r"}}, "unavailable"},
        {S{S::ModelMissing{"m", "p"}}, "model_missing"},
        {S{S::ModelInvalid{"m", "r"}}, "model_invalid"},
        {S{S::Unloaded{"m"}}, "unloaded"},
        {S{S::Downloading{"m", 0.5}}, "downloading"},
        {S{S::Downloading{"m", std::nullopt}}, "downloading"},
        {S{S::Downloaded{"m"}}, "downloaded"},
        {S{S::Loading{"m", 0.1}}, "loading"},
        {S{S::Ready{"m"}}, "ready"},
        {S{S::Failed{whisper::WhisperError::chunkLost()}}, "failed"},
    };
    for (const auto& [state, word] : cases) EXPECT_EQ(Diag::runtimeStateName(state), QString::fromLatin1(word));

    const auto now = std::chrono::steady_clock::now();
    EXPECT_EQ(Diag::logElapsedMilliseconds(now + std::chrono::hours(1)), "0");
    bool ok = false;
    const qint64 elapsed = Diag::logElapsedMilliseconds(now - std::chrono::microseconds(1999600)).toLongLong(&ok);
    EXPECT_TRUE(ok);
    EXPECT_GE(elapsed, 1999);
}

} // namespace
} // namespace sorvel::meetings

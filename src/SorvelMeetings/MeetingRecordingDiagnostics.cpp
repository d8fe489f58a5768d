/*
 * Turns thrown errors, durations and runtime states into the short words that diagnostics metadata
 * carries. An error arrives as an exception_ptr and is sorted by rethrowing it into a chain of
 * catch clauses, once for its family and once for its case. The two chains list the same types and
 * must change together, or an error's kind and code would no longer agree.
 */
#include "MeetingRecordingDiagnostics.h"

#include "MeetingDiarizationError.h"
#include "MeetingRecordingError.h"

#include "SorvelAPI/APIError.h"
#include "SorvelRecorder/RecorderError.h"
#include "SorvelWhisper/WhisperError.h"

#include <array>

namespace sorvel::meetings::MeetingRecordingDiagnostics {

namespace {

// Puts an underscore before each upper-case letter except at the start and lowers it: modelMissing
// becomes model_missing. A run of capitals is split letter by letter, so HTTPError becomes
// h_t_t_p_error.
QString snakeCase(const QString& camel) {
    QString out;
    for (QChar c : camel) {
        if (c.isUpper()) {
            if (!out.isEmpty()) out += QLatin1Char('_');
            out += c.toLower();
        } else {
            out += c;
        }
    }
    return out;
}

QString apiCode(const api::APIError& error) {
    switch (error.kind()) {
    // The status becomes part of the word: 404 gives http_404.
    case api::APIError::Case::httpStatus: return QStringLiteral("http_%1").arg(error.statusCode());
    case api::APIError::Case::decoding: return QStringLiteral("decoding");
    case api::APIError::Case::transport: return QStringLiteral("transport");
    case api::APIError::Case::invalidResponse: return QStringLiteral("invalid_response");
    case api::APIError::Case::missingAccessToken: return QStringLiteral("missing_access_token");
    case api::APIError::Case::refreshFailed: return QStringLiteral("refresh_failed");
    case api::APIError::Case::unauthorized: return QStringLiteral("unauthorized");
    }
    // The switch has no default, so a compiler can warn about a newly added case; until it is
    // listed, such a case ends here.
    return QStringLiteral("unexpected");
}

QString recordingCode(const MeetingRecordingError& error) {
    using Case = MeetingRecordingError::Case;
    switch (error.kind()) {
    case Case::transcriptionRuntime: return QStringLiteral("transcription_runtime");
    case Case::recorder: return QStringLiteral("recorder");
    case Case::api: return QStringLiteral("api");
    case Case::recordingFileMissing: return QStringLiteral("recording_file_missing");
    // The one word here that is not simply its case's name in snake case.
    case Case::sourceLimitReached: return QStringLiteral("free_sources_limit_reached");
    case Case::unexpected: return QStringLiteral("unexpected");
    }
    return QStringLiteral("unexpected");
}

} // namespace

QString logElapsedMilliseconds(std::chrono::steady_clock::time_point since) {
    // Steady time does not jump when the system clock is set. The cast cuts toward zero, so 1.9 ms
    // gives 1.
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since);
    return QString::number(std::max<qint64>(0, elapsed.count()));
}

QString recordingErrorKind(std::exception_ptr error) {
    try {
        // Rethrowing a null pointer is undefined, so null skips the throw and falls through to the
        // last line.
        if (error) std::rethrow_exception(error);
    } catch (const api::APIError&) {
        return QStringLiteral("api");
    } catch (const recorder::RecorderError&) {
        return QStringLiteral("recorder");
    } catch (const whisper::WhisperError&) {
        return QStringLiteral("whisper");
    } catch (const MeetingDiarizationError&) {
        return QStringLiteral("diarization");
    } catch (const MeetingRecordingError&) {
        return QStringLiteral("meeting_recording");
    } catch (...) {
    }
    return QStringLiteral("unexpected");
}

QString recordingErrorCode(std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const api::APIError& apiError) {
        return apiCode(apiError);
    } catch (const recorder::RecorderError& recorderError) {
        return recorderError.rawValue();
    } catch (const whisper::WhisperError& whisperError) {
        return snakeCase(whisperError.caseName());
    } catch (const MeetingDiarizationError& diarizationError) {
        // Every case other than emptySegments reads as unavailable, including one added later.
        return diarizationError.kind() == MeetingDiarizationError::Case::emptySegments
                   ? QStringLiteral("diarization_empty_segments")
                   : QStringLiteral("diarization_unavailable");
    } catch (const MeetingRecordingError& recordingError) {
        return recordingCode(recordingError);
    } catch (...) {
    }
    return QStringLiteral("unexpected");
}

QString runtimeStateName(const whisper::WhisperRuntimeState& state) {
    // The variant's index picks the word, so the order here must follow the order of its
    // alternatives. The static_assert notices a changed count but not two alternatives that
    // swapped places.
    static constexpr std::array<const char*, 9> names{"unavailable", "model_missing", "model_invalid",
                                                      "unloaded",    "downloading",   "downloaded",
                                                      "loading",     "ready",         "failed"};
    static_assert(std::variant_size_v<whisper::WhisperRuntimeState::Value> == names.size());
    return QString::fromLatin1(names[state.value.index()]);
}

} // namespace sorvel::meetings::MeetingRecordingDiagnostics

/*
 * Turns processing identities, phases, failures and whole states into JSON and back, and reduces
 * exceptions to one ProcessingFailure. Names and enum values are tied together by position in
 * three tables, which serve both writing and reading. RecordProcessingState::write() and read()
 * handle the outer object and hand the identity to ProcessingIdentity; a malformed field ends
 * reading with a DecodingError. classify() sorts an exception by its type and passes it to the
 * matching from... helper.
 */
#include "SorvelProto/Library/RecordProcessingState.h"

#include "SorvelProto/Library/JsonWriter.h"
#include "SorvelProto/Library/LibraryPersistenceError.h"
#include "SorvelProto/Library/ProcessingAttemptError.h"
#include "SorvelProto/Transcription/BatchTranscriptionRuntimeFailure.h"
#include "SorvelWhisper/TranscriptionSupervisionError.h"
#include "SorvelWhisper/WhisperError.h"

#include <array>

namespace sorvel::proto {

namespace {

// The order must match ProcessingIdentity::Kind, since the enum value is the index here. These
// strings are also the JSON keys, so renaming one makes identities stored under the old key
// unreadable.
constexpr std::array<const char*, 4> identityCases{"recording", "importJob", "remoteRecord",
                                                   "retranscription"};
// Same order as ProcessingPhase; the position is the enum value.
constexpr std::array<const char*, 4> phaseNames{"pending", "transcribing", "finalizing", "failed"};
// Same order as ProcessingFailure. A new failure needs its name at the same position and a larger
// array size, or rawValue() would index past the end.
constexpr std::array<const char*, 10> failureNames{
    "stalledProgress",     "stalledFinalization", "interrupted",      "cancelled",
    "workerUnavailable",   "protocolViolation",   "unsupportedAudio", "modelUnavailable",
    "transcriptionFailed", "persistenceFailed"};

// Finds the name by an exact, case-sensitive comparison and casts its position to the enum:
// "finalizing" is at index 2 of phaseNames, which is ProcessingPhase::finalizing. An unknown name
// gives nothing, and the caller decides whether that is an error.
template <typename Enum, std::size_t N>
std::optional<Enum> enumFromName(const std::array<const char*, N>& names, QStringView raw) {
    for (std::size_t i = 0; i < N; ++i)
        if (raw == QLatin1String(names[i])) return static_cast<Enum>(i);
    return std::nullopt;
}

// Reads a string field and insists that it names a value of the enum. The error quotes at most 40
// characters of the bad value, which keeps a huge string out of the message.
template <typename Enum>
Enum enumField(JsonReading::Element value, const char* key, std::optional<Enum> (*parse)(QStringView)) {
    const QString raw = JsonReading::string(value, key);
    const auto result = parse(raw);
    if (!result)
        throw DecodingError(DecodingError::Kind::dataCorrupted, {QLatin1String(key)},
                            QStringLiteral("Cannot initialize %1 from invalid String value %2")
                                .arg(QLatin1String(key), raw.left(40)));
    return *result;
}

// Shared by fromSupervision() and fromRuntime(), so a worker's failure code gets the same result
// whichever error type carried it.
ProcessingFailure fromWorkerCode(whisper::BatchTranscriptionFailureCode code) {
    using Code = whisper::BatchTranscriptionFailureCode;
    switch (code) {
    case Code::unsupportedAudio:
        return ProcessingFailure::unsupportedAudio;
    case Code::runtimeUnavailable:
    case Code::modelUnavailable:
        return ProcessingFailure::modelUnavailable;
    case Code::cancelled:
        return ProcessingFailure::cancelled;
    case Code::invalidCommand:
    case Code::transcriptionFailed:
    case Code::chunkLost:
        return ProcessingFailure::transcriptionFailed;
    }
    // Reached by a value that matches no case above, so that the function still returns a failure
    // for it.
    return ProcessingFailure::transcriptionFailed;
}

ProcessingFailure fromSupervision(const whisper::TranscriptionSupervisionError& error) {
    using Case = whisper::TranscriptionSupervisionError::Case;
    switch (error.kind()) {
    case Case::stalled:
        // A stall is split by stage: one in finalization becomes stalledFinalization, one in
        // another stage stalledProgress.
        return error.stage() == whisper::TranscriptionStallStage::finalization
                   ? ProcessingFailure::stalledFinalization
                   : ProcessingFailure::stalledProgress;
    case Case::workerFailed:
        return fromWorkerCode(error.failureCode());
    case Case::interrupted:
        return ProcessingFailure::interrupted;
    case Case::cancelled:
        return ProcessingFailure::cancelled;
    case Case::workerUnavailable:
        return ProcessingFailure::workerUnavailable;
    case Case::protocolViolation:
        return ProcessingFailure::protocolViolation;
    }
    return ProcessingFailure::transcriptionFailed;
}

ProcessingFailure fromWhisper(const whisper::WhisperError& error) {
    using Case = whisper::WhisperError::Case;
    switch (error.kind()) {
    case Case::cancelled:
        return ProcessingFailure::cancelled;
    case Case::unsupportedAudio:
        return ProcessingFailure::unsupportedAudio;
    case Case::transcriptionFailed:
    case Case::chunkLost:
        return ProcessingFailure::transcriptionFailed;
    // Any other kind counts as a problem with the model, unlike the other helpers, whose fallback
    // is transcriptionFailed. A newly added WhisperError case lands here without a compiler
    // warning.
    default:
        return ProcessingFailure::modelUnavailable;
    }
}

ProcessingFailure fromRuntime(const BatchTranscriptionRuntimeFailure& failure) {
    using Case = BatchTranscriptionRuntimeFailure::Case;
    switch (failure.kind()) {
    case Case::runtimeBusy:
    case Case::notReady:
        return ProcessingFailure::modelUnavailable;
    case Case::workerFailed:
        return fromWorkerCode(failure.failureCode());
    case Case::workerUnavailable:
        return ProcessingFailure::workerUnavailable;
    case Case::interrupted:
    case Case::sessionEnded:
        return ProcessingFailure::interrupted;
    case Case::protocolViolation:
        return ProcessingFailure::protocolViolation;
    case Case::cancelled:
        return ProcessingFailure::cancelled;
    }
    return ProcessingFailure::transcriptionFailed;
}

} // namespace

QString ProcessingIdentity::caseName() const {
    return QLatin1String(identityCases[std::size_t(kind)]);
}

// No case name contains the middle dot, so the first one ends the case name, and two kinds with
// the same text stay distinct: "importJob·7" and "recording·7".
QString ProcessingIdentity::describe() const {
    return caseName() + QChar(0x00B7) + text;
}

void ProcessingIdentity::write(JsonWriter& writer) const {
    writer.beginObject();
    writer.key(std::string_view(identityCases[std::size_t(kind)]));
    writer.beginObject();
    writer.key("_0");
    writer.value(text);
    writer.endObject();
    writer.endObject();
}

ProcessingIdentity ProcessingIdentity::read(JsonReading::Element value) {
    const auto object = JsonReading::object(value, "identity");
    std::optional<Kind> found;
    JsonReading::Element nested;
    // Counts the known case names among the keys. Unknown keys are skipped, so one known case
    // beside a foreign key is accepted, while no known case or two of them are rejected.
    int cases = 0;
    for (const auto field : object) {
        for (std::size_t i = 0; i < identityCases.size(); ++i) {
            if (field.key == identityCases[i]) {
                ++cases;
                found = static_cast<Kind>(i);
                nested = field.value;
            }
        }
    }
    if (cases != 1)
        throw DecodingError(DecodingError::Kind::typeMismatch, {},
                            QStringLiteral("Invalid number of keys found, expected one."));
    // found and nested are set by now, because exactly one case was counted; the dereference
    // relies on the check above.
    const auto inner = JsonReading::object(nested, identityCases[std::size_t(*found)]);
    return {*found, JsonReading::string(JsonReading::required(inner, "_0"), "_0")};
}

// Hashes the same two fields that operator== compares, so equal identities have equal hashes. A
// field added to the struct joins the comparison by itself and may be added here too.
size_t qHash(const ProcessingIdentity& identity, size_t seed) {
    return qHashMulti(seed, int(identity.kind), identity.text);
}

QString ProcessingPhases::rawValue(ProcessingPhase phase) {
    return QLatin1String(phaseNames[std::size_t(phase)]);
}

std::optional<ProcessingPhase> ProcessingPhases::fromRawValue(QStringView raw) {
    return enumFromName<ProcessingPhase>(phaseNames, raw);
}

QString ProcessingFailures::rawValue(ProcessingFailure failure) {
    return QLatin1String(failureNames[std::size_t(failure)]);
}

std::optional<ProcessingFailure> ProcessingFailures::fromRawValue(QStringView raw) {
    return enumFromName<ProcessingFailure>(failureNames, raw);
}

// Rethrows the stored exception so that the catch clauses can test its type. The pointer must not
// be null, as std::rethrow_exception requires. An exception of an unlisted type,
// ProcessingAttemptError included, ends as transcriptionFailed.
ProcessingFailure ProcessingFailures::classify(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const whisper::TranscriptionSupervisionError& supervision) {
        return fromSupervision(supervision);
    } catch (const whisper::WhisperError& whisperError) {
        return fromWhisper(whisperError);
    } catch (const BatchTranscriptionRuntimeFailure& runtime) {
        return fromRuntime(runtime);
    } catch (const LibraryPersistenceError&) {
        return ProcessingFailure::persistenceFailed;
    } catch (...) {
        return ProcessingFailure::transcriptionFailed;
    }
}

// progress, failure and emptiedByFilter stay unset, so nothing from an earlier attempt carries
// over. The new attemptID tells this attempt from others for the same identity.
RecordProcessingState RecordProcessingState::fresh(ProcessingIdentity identity, const QDateTime& now) {
    RecordProcessingState state;
    state.identity = std::move(identity);
    state.attemptID = QUuid::createUuid();
    state.phase = ProcessingPhase::pending;
    state.updatedAt = now;
    return state;
}

// Keys are written in alphabetical order, and an unset optional is left out rather than written as
// null. A new field should go to its alphabetical place to keep that order.
void RecordProcessingState::write(JsonWriter& writer) const {
    writer.beginObject();
    if (attemptID) {
        writer.key("attemptID");
        writer.uuid(*attemptID);
    }
    if (emptiedByFilter) {
        writer.key("emptiedByFilter");
        writer.value(*emptiedByFilter);
    }
    if (failure) {
        writer.key("failure");
        writer.value(ProcessingFailures::rawValue(*failure));
    }
    writer.key("identity");
    identity.write(writer);
    writer.key("phase");
    writer.value(ProcessingPhases::rawValue(phase));
    if (progress) {
        writer.key("progress");
        writer.value(*progress);
    }
    writer.key("updatedAt");
    writer.date(updatedAt);
    writer.endObject();
}

// Mirrors write(): identity, phase and updatedAt are required, and the other fields stay unset
// when absent. An unknown phase or failure name makes the whole state fail to read rather than
// falling back to a default.
RecordProcessingState RecordProcessingState::read(JsonReading::Element value) {
    using namespace JsonReading;
    const auto object = JsonReading::object(value, "processing");
    RecordProcessingState state;
    state.identity = ProcessingIdentity::read(required(object, "identity"));
    if (const auto attempt = optional(object, "attemptID")) state.attemptID = uuid(*attempt, "attemptID");
    state.phase =
        enumField<ProcessingPhase>(required(object, "phase"), "phase", &ProcessingPhases::fromRawValue);
    if (const auto progress = optional(object, "progress")) state.progress = number(*progress, "progress");
    if (const auto failure = optional(object, "failure"))
        state.failure = enumField<ProcessingFailure>(*failure, "failure", &ProcessingFailures::fromRawValue);
    state.updatedAt = date(required(object, "updatedAt"), "updatedAt");
    if (const auto emptied = optional(object, "emptiedByFilter"))
        state.emptiedByFilter = boolean(*emptied, "emptiedByFilter");
    return state;
}

} // namespace sorvel::proto

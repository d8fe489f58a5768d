/*
 * Turns worker events into JSON text and back. encoded() joins strings by hand, so the code itself
 * fixes the key order, while decode() parses the bytes, picks the one known outer key and passes
 * the inner object to the helper for that case. At each level an object's key names the case, as
 * in {"terminal":{"requestID":"...","terminal":{"prepared":{}}}}. A list of keys travels down the
 * decoders so that a DecodingError can tell where the input was wrong. A case added to one
 * direction has to be added to the other as well.
 */
#include "BatchSessionEvent.h"

#include "BatchSessionCoding.h"
#include "BatchSessionMessageCoding.h"
#include "SorvelStorage/DecodingError.h"

namespace sorvel::whisper {
namespace {

namespace coding = BatchSessionMessageCoding;
using Phase = BatchTranscriptionPhase;
using Terminal = BatchTranscriptionTerminal;

// Without a value the key is left out rather than written as null: none gives {}, 0.5 gives
// {"progress":0.5}.
QByteArray optionalProgress(const std::optional<double>& progress) {
    if (!progress) return "{}";
    return "{\"progress\":" + coding::encode(nlohmann::json(*progress)) + "}";
}

QByteArray phaseText(const Phase& phase) {
    return std::visit(
        [](const auto& value) -> QByteArray {
            using T = std::decay_t<decltype(value)>;
            // Each alternative returns from its own branch. A new alternative needs a branch too,
            // because the lambda would otherwise run off its end without a value.
            if constexpr (std::is_same_v<T, Phase::Launched>) return "{\"launched\":{}}";
            if constexpr (std::is_same_v<T, Phase::Provisioning>)
                return "{\"provisioning\":" + optionalProgress(value.progress) + "}";
            if constexpr (std::is_same_v<T, Phase::RuntimePreparing>) return "{\"runtimePreparing\":{}}";
            if constexpr (std::is_same_v<T, Phase::RuntimeReady>) return "{\"runtimeReady\":{}}";
            // This progress is a plain double that converts to a filled optional, so the key is
            // written for each Decoding; decodePhase() reads it back with number(), not
            // optionalNumber().
            if constexpr (std::is_same_v<T, Phase::Decoding>)
                return "{\"decoding\":" + optionalProgress(value.progress) + "}";
            if constexpr (std::is_same_v<T, Phase::Finalizing>) return "{\"finalizing\":{}}";
        },
        phase.value);
}

QByteArray codeText(BatchTranscriptionFailureCode code) {
    return coding::quoted(BatchTranscriptionFailureCodes::rawValue(code));
}

QByteArray terminalText(const Terminal& terminal) {
    if (const auto* transcription = std::get_if<Terminal::Transcription>(&terminal.value))
        return "{\"transcription\":{\"_0\":" + coding::encode(nlohmann::json(transcription->result)) + "}}";
    if (const auto* failure = std::get_if<Terminal::Failure>(&terminal.value)) {
        QByteArray problem;
        // The cause sits beside "_0" in the same object and is omitted when there is none, so a
        // bare failure reads {"failure":{"_0":"cancelled"}}.
        if (failure->problem)
            problem = ",\"problem\":" + coding::quoted(ModelPreparationProblems::rawValue(*failure->problem));
        return "{\"failure\":{\"_0\":" + codeText(failure->code) + problem + "}}";
    }
    return "{\"prepared\":{}}";
}

// Serves both failed requests and failed sessions. Unlike an unknown cause, an unknown code
// throws, since a failure has no meaning without it.
BatchTranscriptionFailureCode decodeCode(const nlohmann::json& object, const QStringList& path) {
    const QString raw = coding::string(object, "_0", path);
    if (auto code = BatchTranscriptionFailureCodes::fromRawValue(raw)) return *code;
    throw DecodingError(
        DecodingError::Kind::dataCorrupted, path + QStringList{QStringLiteral("_0")},
        QStringLiteral("Cannot initialize BatchTranscriptionFailureCode from invalid String value %1")
            .arg(raw));
}

Phase decodePhase(const nlohmann::json& object, const QStringList& path) {
    const std::string key = coding::caseKey(
        object, {"launched", "provisioning", "runtimePreparing", "runtimeReady", "decoding", "finalizing"},
        path);
    const auto& inner = coding::caseValue(object, key, path);
    const QStringList innerPath = path + QStringList{QString::fromStdString(key)};
    if (key == "provisioning")
        return {Phase::Provisioning{BatchSessionCoding::optionalNumber(inner, "progress", innerPath)}};
    if (key == "decoding") return {Phase::Decoding{BatchSessionCoding::number(inner, "progress", innerPath)}};
    if (key == "launched") return {Phase::Launched{}};
    if (key == "runtimePreparing") return {Phase::RuntimePreparing{}};
    if (key == "runtimeReady") return {Phase::RuntimeReady{}};
    // Only "finalizing" gets here, because caseKey() returns nothing outside the list above. A
    // name added to that list without a branch would be decoded as Finalizing.
    return {Phase::Finalizing{}};
}

Terminal decodeTerminal(const nlohmann::json& object, const QStringList& path) {
    const std::string key = coding::caseKey(object, {"prepared", "transcription", "failure"}, path);
    const auto& inner = coding::caseValue(object, key, path);
    const QStringList innerPath = path + QStringList{QString::fromStdString(key)};
    if (key == "transcription")
        return {Terminal::Transcription{coding::member(inner, "_0", innerPath).get<TranscriptionResult>()}};
    if (key == "failure") {
        // A cause this side does not know is no cause: the failure itself still counts.
        std::optional<ModelPreparationProblem> problem;
        // A missing or non-string cause is also passed over, while decodeCode() still insists on a
        // valid code.
        if (const auto found = inner.find("problem"); found != inner.end() && found->is_string())
            problem = ModelPreparationProblems::fromRawValue(QString::fromStdString(found->get<std::string>()));
        return Terminal::failure(decodeCode(inner, innerPath), problem);
    }
    return {Terminal::Prepared{}};
}

} // namespace

QByteArray BatchSessionEvent::encoded() const {
    // Inside the members of this class, Phase and Terminal mean the nested structs that carry a
    // request ID, not the aliases at the top of the file, which the helpers use.
    if (const auto* phase = std::get_if<Phase>(&value))
        return "{\"phase\":{\"requestID\":\"" + coding::requestIDText(phase->requestID) +
               "\",\"phase\":" + phaseText(phase->phase) + "}}";
    if (const auto* terminal = std::get_if<Terminal>(&value))
        return "{\"terminal\":{\"requestID\":\"" + coding::requestIDText(terminal->requestID) +
               "\",\"terminal\":" + terminalText(terminal->terminal) + "}}";
    return "{\"sessionFailure\":{\"_0\":" + codeText(std::get<SessionFailure>(value).code) + "}}";
}

BatchSessionEvent BatchSessionEvent::decode(const QByteArray& bytes) {
    BatchSessionCoding::Decoding scope;
    // The helpers return references into this object, so it has to live until the event is built.
    const nlohmann::json object = BatchSessionCoding::parse(bytes);
    const std::string key = coding::caseKey(object, {"phase", "terminal", "sessionFailure"}, {});
    const auto& inner = coding::caseValue(object, key, {});
    const QStringList path{QString::fromStdString(key)};
    // Handled before the ID is read, because a session failure carries none.
    if (key == "sessionFailure") return sessionFailure(decodeCode(inner, path));
    const QUuid id = coding::requestID(inner, "requestID", path);
    if (key == "phase")
        return phase(id, decodePhase(coding::member(inner, "phase", path),
                                     path + QStringList{QStringLiteral("phase")}));
    return terminal(id, decodeTerminal(coding::member(inner, "terminal", path),
                                       path + QStringList{QStringLiteral("terminal")}));
}

} // namespace sorvel::whisper

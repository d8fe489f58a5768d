#include "BatchSessionCommand.h"

#include "BatchSessionCoding.h"
#include "BatchSessionMessageCoding.h"
#include "SorvelStorage/DecodingError.h"

namespace sorvel::whisper {
namespace {

namespace coding = BatchSessionMessageCoding;

QByteArray operationText(const BatchSessionCommand::Operation& operation) {
    if (const auto* transcribe = std::get_if<BatchSessionCommand::Transcribe>(&operation))
        return "{\"transcribe\":{\"audioPath\":" + coding::quoted(transcribe->audioPath) + "}}";
    if (std::holds_alternative<BatchSessionCommand::Prepare>(operation)) return "{\"prepare\":{}}";
    if (std::holds_alternative<BatchSessionCommand::Cancel>(operation)) return "{\"cancel\":{}}";
    return "{\"shutdown\":{}}";
}

BatchSessionCommand::Operation decodeOperation(const nlohmann::json& object, const QStringList& path) {
    const std::string key = coding::caseKey(object, {"prepare", "transcribe", "cancel", "shutdown"}, path);
    const auto& inner = coding::caseValue(object, key, path);
    if (key == "transcribe")
        return BatchSessionCommand::Transcribe{
            coding::string(inner, "audioPath", path + QStringList{QStringLiteral("transcribe")})};
    if (key == "prepare") return BatchSessionCommand::Prepare{};
    if (key == "cancel") return BatchSessionCommand::Cancel{};
    return BatchSessionCommand::Shutdown{};
}

} // namespace

bool BatchSessionCommand::isValid() const {
    if (version != currentVersion) return false;
    if (const auto* transcribe = std::get_if<Transcribe>(&operation)) return !transcribe->audioPath.isEmpty();
    return true;
}

QByteArray BatchSessionCommand::encoded() const {
    return "{\"version\":" + QByteArray::number(version) + ",\"requestID\":\"" +
           coding::requestIDText(requestID) + "\",\"operation\":" + operationText(operation) + "}";
}

BatchSessionCommand BatchSessionCommand::decode(const QByteArray& bytes) {
    const nlohmann::json object = BatchSessionCoding::parse(bytes);
    if (!object.is_object())
        throw DecodingError(
            DecodingError::Kind::typeMismatch, {},
            QStringLiteral("Expected to decode Dictionary<String, Any> but found another value."));
    const auto& version = coding::member(object, "version", {});
    if (!version.is_number_integer())
        throw DecodingError(DecodingError::Kind::typeMismatch, {QStringLiteral("version")},
                            QStringLiteral("Expected to decode Int64 but found another value."));
    BatchSessionCommand command;
    command.version = version.get<qint64>();
    command.requestID = coding::requestID(object, "requestID", {});
    command.operation =
        decodeOperation(coding::member(object, "operation", {}), {QStringLiteral("operation")});
    return command;
}

} // namespace sorvel::whisper

/*
 * Writes a command as a JSON object with version, requestID and operation, and reads it back. The
 * operation is written as an object whose one key names the case and whose value holds that case's
 * fields. encoded() joins the text by hand, while decode() parses it and throws DecodingError for
 * the type mismatches it finds. decode() looks at shape only, so whether the version, path and
 * language are acceptable is left to isValid().
 */
#include "BatchSessionCommand.h"

#include "BatchSessionCoding.h"
#include "BatchSessionMessageCoding.h"
#include "SorvelStorage/DecodingError.h"

#include <QRegularExpression>

namespace sorvel::whisper {
namespace {

namespace coding = BatchSessionMessageCoding;

// An audioPath of a.wav with language en and recording set gives
// {"transcribe":{"audioPath":"a.wav","language":"en","recording":true}}. An unset language or a
// false recording is left out rather than written as null or false.
QByteArray operationText(const BatchSessionCommand::Operation& operation) {
    if (const auto* transcribe = std::get_if<BatchSessionCommand::Transcribe>(&operation)) {
        QByteArray inner = "\"audioPath\":" + coding::quoted(transcribe->audioPath);
        if (transcribe->language) inner += ",\"language\":" + coding::quoted(*transcribe->language);
        if (transcribe->recording) inner += ",\"recording\":true";
        return "{\"transcribe\":{" + inner + "}}";
    }
    if (std::holds_alternative<BatchSessionCommand::Prepare>(operation)) return "{\"prepare\":{}}";
    if (std::holds_alternative<BatchSessionCommand::Cancel>(operation)) return "{\"cancel\":{}}";
    // Shutdown is what remains after the tests above; an alternative added to Operation would be
    // written as shutdown unless it gets its own branch.
    return "{\"shutdown\":{}}";
}

BatchSessionCommand::Operation decodeOperation(const nlohmann::json& object, const QStringList& path) {
    const std::string key = coding::caseKey(object, {"prepare", "transcribe", "cancel", "shutdown"}, path);
    const auto& inner = coding::caseValue(object, key, path);
    if (key == "transcribe") {
        const QStringList here = path + QStringList{QStringLiteral("transcribe")};
        BatchSessionCommand::Transcribe transcribe{coding::string(inner, "audioPath", here), std::nullopt};
        // Absent or null: detected.
        if (inner.contains("language") && !inner.at("language").is_null())
            transcribe.language = coding::string(inner, "language", here);
        // Absent in an older application's commands: nothing runs beside.
        if (inner.contains("recording")) {
            const auto& recording = inner.at("recording");
            // An explicit null is refused here, unlike for language, because null is not a
            // boolean.
            if (!recording.is_boolean())
                throw DecodingError(DecodingError::Kind::typeMismatch, here + QStringList{QStringLiteral("recording")},
                                    QStringLiteral("Expected to decode Bool but found another value."));
            transcribe.recording = recording.get<bool>();
        }
        return transcribe;
    }
    if (key == "prepare") return BatchSessionCommand::Prepare{};
    if (key == "cancel") return BatchSessionCommand::Cancel{};
    // Reached for shutdown, the one name in the list given to caseKey() that is not tested above.
    // A name added to that list needs its own branch.
    return BatchSessionCommand::Shutdown{};
}

} // namespace

bool BatchSessionCommand::isValid() const {
    // Equality, not a minimum: a lower version is refused as well as a higher one.
    if (version != currentVersion) return false;
    if (const auto* transcribe = std::get_if<Transcribe>(&operation)) {
        // A code reaches the engine, which ends the process on one it does not know: only the
        // form of a Whisper code passes here, the model's own list is checked before decoding.
        static const QRegularExpression code(QStringLiteral("^[a-z]{2,3}$"));
        // "en" and "yue" pass, while "EN", "en-US" and "e" do not. Without a language the pattern
        // is not consulted.
        return !transcribe->audioPath.isEmpty() &&
               (!transcribe->language || code.match(*transcribe->language).hasMatch());
    }
    return true;
}

QByteArray BatchSessionCommand::encoded() const {
    // The ID is placed between quotes without escaping, so requestIDText() must return text that
    // can stand there as it is.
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
    // A float such as 1.0 is not an integer to the JSON library and is refused.
    if (!version.is_number_integer())
        throw DecodingError(DecodingError::Kind::typeMismatch, {QStringLiteral("version")},
                            QStringLiteral("Expected to decode Int64 but found another value."));
    BatchSessionCommand command;
    // Stored without comparing it to currentVersion, so a command of another version can still be
    // decoded and its requestID read before isValid() turns it down.
    command.version = version.get<qint64>();
    command.requestID = coding::requestID(object, "requestID", {});
    command.operation =
        decodeOperation(coding::member(object, "operation", {}), {QStringLiteral("operation")});
    return command;
}

} // namespace sorvel::whisper

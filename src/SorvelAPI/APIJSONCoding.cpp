/*
 * Holds the untemplated parts of the JSON coders: reading bytes into a document, writing a
 * document as bytes, and reading binary data from a base64 string.
 */
#include "APIJSONCoding.h"

#include "SorvelStorage/JsonCodec.h"
#include "SorvelStorage/SorvelError.h"

namespace sorvel::api {

BinaryResponse APIDecodable<BinaryResponse>::decode(const nlohmann::json& json) {
    if (!json.is_string())
        throw DecodingError(DecodingError::Kind::typeMismatch, {},
                            QStringLiteral("Expected to decode Data but found another value instead."),
                            QStringLiteral("Data"));
    // The abort option matters: by default Qt skips illegal characters and would return altered
    // bytes as a success.
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(json.get<std::string>()),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw DecodingError(DecodingError::Kind::dataCorrupted, {},
                            QStringLiteral("Encountered Data is not valid Base64."));
    return BinaryResponse{*decoded};
}

nlohmann::json APIJSONDecoder::parse(const QByteArray& bytes) {
    return sorvel::json::parse(bytes);
}

QByteArray APIJSONEncoder::dump(const nlohmann::json& json) {
    // dump throws on a string that is not valid UTF-8. Rethrowing it as ForeignError keeps the
    // library's id and message without exposing its exception type to callers.
    try {
        return QByteArray::fromStdString(json.dump());
    } catch (const nlohmann::json::exception& error) {
        throw ForeignError(QStringLiteral("nlohmann.json"), error.id, QString::fromUtf8(error.what()));
    }
}

} // namespace sorvel::api

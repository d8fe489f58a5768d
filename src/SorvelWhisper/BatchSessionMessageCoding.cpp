/*
 * Supplies the checks and spellings shared by the JSON messages. A decoder calls caseKey() to
 * learn which case an object holds, then caseValue() for its contents, and member(), string() or
 * requestID() for the fields inside. Each check reports a mismatch as a DecodingError with the
 * path walked so far. On the way out, quoted() and encode() both end in the same slash escaping.
 */
#include "BatchSessionMessageCoding.h"

#include "BatchSessionCoding.h"
#include "SorvelStorage/DecodingError.h"

#include <QRegularExpression>

namespace sorvel::whisper {
namespace {

QByteArray escapeSlashes(QByteArray text) {
    // Outside strings compact JSON holds no slash, so every one belongs to a string.
    return text.replace("/", "\\/");
}

} // namespace

std::string BatchSessionMessageCoding::caseKey(const nlohmann::json& object,
                                               std::initializer_list<const char*> cases,
                                               const QStringList& path) {
    if (!object.is_object())
        throw DecodingError(
            DecodingError::Kind::typeMismatch, path,
            QStringLiteral("Expected to decode Dictionary<String, Any> but found another value."));
    std::string found;
    // Counts known names only: {"phase":{},"extra":1} gives 1 and passes, while {} gives 0 and
    // {"phase":{},"terminal":{}} gives 2, and both throw.
    int count = 0;
    for (const char* name : cases)
        if (object.contains(name)) {
            found = name;
            ++count;
        }
    if (count != 1)
        throw DecodingError(DecodingError::Kind::typeMismatch, path,
                            QStringLiteral("Invalid number of keys found, expected one."));
    return found;
}

// Expects a key that caseKey() has returned; for an absent one, at() would throw the JSON
// library's own exception instead of a DecodingError. The reference points into object and lives
// no longer than it.
const nlohmann::json& BatchSessionMessageCoding::caseValue(const nlohmann::json& object,
                                                           const std::string& key, const QStringList& path) {
    const auto& inner = object.at(key);
    if (!inner.is_object())
        throw DecodingError(
            DecodingError::Kind::typeMismatch, path + QStringList{QString::fromStdString(key)},
            QStringLiteral("Expected to decode Dictionary<String, Any> but found another value."));
    return inner;
}

const nlohmann::json& BatchSessionMessageCoding::member(const nlohmann::json& object, const char* key,
                                                        const QStringList& path) {
    const auto it = object.find(key);
    // A null counts as missing, so {"_0":null} and {} fail alike with keyNotFound.
    if (it == object.end() || it->is_null())
        throw DecodingError(DecodingError::Kind::keyNotFound, path,
                            QStringLiteral("No value associated with key \"%1\".").arg(QLatin1String(key)),
                            QLatin1String(key));
    return *it;
}

QString BatchSessionMessageCoding::string(const nlohmann::json& object, const char* key,
                                          const QStringList& path) {
    const auto& value = member(object, key, path);
    if (!value.is_string())
        throw DecodingError(DecodingError::Kind::typeMismatch, path + QStringList{QLatin1String(key)},
                            QStringLiteral("Expected to decode String but found another value."));
    return QString::fromStdString(value.get<std::string>());
}

QUuid BatchSessionMessageCoding::requestID(const nlohmann::json& object, const char* key,
                                           const QStringList& path) {
    // Anchored at both ends of the whole text: "$" alone would also let a final line feed through.
    static const QRegularExpression canonical(QRegularExpression::anchoredPattern(
        QStringLiteral("[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}")));
    const QString text = string(object, key, path);
    // The pattern is checked first because QUuid::fromString also takes text in braces and answers
    // malformed text with a null UUID instead of an error.
    if (!canonical.match(text).hasMatch())
        throw DecodingError(DecodingError::Kind::dataCorrupted, path + QStringList{QLatin1String(key)},
                            QStringLiteral("Attempted to decode UUID from invalid UUID string."));
    return QUuid::fromString(text);
}

QByteArray BatchSessionMessageCoding::requestIDText(const QUuid& id) {
    // QUuid writes lower-case digits, hence the conversion.
    return id.toByteArray(QUuid::WithoutBraces).toUpper();
}

QByteArray BatchSessionMessageCoding::quoted(const QString& text) {
    return escapeSlashes(QByteArray::fromStdString(nlohmann::json(text.toStdString()).dump()));
}

QByteArray BatchSessionMessageCoding::encode(const nlohmann::json& value) {
    return escapeSlashes(BatchSessionCoding::encode(value));
}

} // namespace sorvel::whisper

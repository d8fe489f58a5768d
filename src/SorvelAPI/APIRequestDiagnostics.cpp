/*
 * Turns requests, errors and response bodies into string metadata for log events. Errors are
 * sorted by their dynamic type and domain, so callers can pass any std::exception. Body text takes
 * one path: a size check, then JSON, then plain UTF-8, and it goes through DiagnosticsRedaction
 * before it enters the metadata. Nothing is kept between calls.
 */
#include "APIRequestDiagnostics.h"

#include "APIError.h"
#include "SorvelDiagnostics/DiagnosticsErrorDetail.h"
#include "SorvelDiagnostics/DiagnosticsRedaction.h"
#include "SorvelStorage/JsonCodec.h"

#include <QStringDecoder>
#include <cmath>
#include <nlohmann/json.hpp>

namespace sorvel::api::APIRequestDiagnostics {
namespace {

// The result points into the argument, so it must not outlive the caught exception. An exception
// that is no SorvelError, or one of another domain, gives null.
const SorvelError* asURLError(const std::exception& error) {
    const auto* sorvel = dynamic_cast<const SorvelError*>(&error);
    return sorvel && sorvel->domain() == QLatin1String("NSURLErrorDomain") ? sorvel : nullptr;
}

std::optional<QString> strictUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Decoding happens on conversion to QString, so hasError means something only after this
    // statement.
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

// The first key holding a non-empty string wins: {"detail":"","message":"x"} gives "x". A "detail"
// that is a list or an object is passed over, and if no key fits the whole object is written out.
std::optional<QString> objectText(const nlohmann::json& object) {
    for (const char* key : {"detail", "message", "error"}) {
        const auto it = object.find(key);
        if (it != object.end() && it->is_string() && !it->get_ref<const std::string&>().empty())
            return QString::fromStdString(it->get<std::string>());
    }
    // The replace handler puts U+FFFD in place of invalid UTF-8, where the default handler would
    // throw.
    const QString compact =
        QString::fromStdString(object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    if (compact.isEmpty()) return std::nullopt;
    return compact;
}

} // namespace

// The trailing slash is part of the match, so "/api/diagnostics" by itself gets the general
// prefix.
QString category(const QString& phase, const QString& declaredPath) {
    const QString prefix = declaredPath.startsWith(QLatin1String("/api/diagnostics/"))
                               ? QStringLiteral("diagnostics.upload.request.")
                               : QStringLiteral("api.request.");
    return prefix + phase;
}

Metadata requestLogMetadata(const APIRequest& request) {
    const QString method =
        request.method.isEmpty() ? QStringLiteral("UNKNOWN") : QString::fromLatin1(request.method);
    const QString path =
        request.url.isEmpty() ? QStringLiteral("unknown") : request.url.path(QUrl::FullyDecoded);
    // A request without a body counts as 0 bytes, the same as an empty one. Seconds are rounded to
    // the nearest whole number, so 2.5 is logged as "3" and 0.4 as "0".
    return {
        {QStringLiteral("method"), method},
        {QStringLiteral("path"), path},
        {QStringLiteral("request_bytes"), QString::number(request.body ? request.body->size() : 0)},
        {QStringLiteral("timeout_sec"), QString::number(std::llround(request.timeoutInterval))},
    };
}

// This measures wall-clock time, so a clock set back after start would give a negative span; that
// is reported as "0".
QString elapsedMilliseconds(const QDateTime& start) {
    return QString::number(std::max<qint64>(0, start.msecsTo(QDateTime::currentDateTimeUtc())));
}

QString apiErrorCode(const APIError& error) {
    return error.errorCode();
}

QString transportErrorCode(const std::exception& error) {
    if (const SorvelError* url = asURLError(error))
        return QStringLiteral("url_error_") + QString::number(url->code());
    return QStringLiteral("transport");
}

Metadata errorDetailMetadata(const std::exception& error) {
    using namespace diagnostics;
    Metadata metadata{
        {QStringLiteral("error_detail"), DiagnosticsErrorDetail::detail(error, errorDetailLimit)},
        {QStringLiteral("error_domain"), DiagnosticsErrorDetail::domainAndCode(error)},
    };
    if (auto chain = DiagnosticsErrorDetail::underlyingChain(error, errorDetailLimit))
        metadata.insert(QStringLiteral("error_underlying"), *chain);
    if (const auto* api = dynamic_cast<const APIError*>(&error);
        api && api->kind() == APIError::Case::httpStatus && api->bodyText()) {
        // Redaction also applies the length limit, and a body with nothing left after it gets no
        // key at all.
        const QString body = DiagnosticsRedaction::redact(*api->bodyText(), responseBodyLimit);
        if (!body.isEmpty()) metadata.insert(QStringLiteral("response_body"), body);
    }
    return metadata;
}

// The size is checked before any parsing, and exactly 4096 bytes still pass. JSON that is not an
// object, such as [1], falls through to the plain text branch. A body of spaces gives an empty
// string rather than nullopt, which responseBodyMetadata then drops.
std::optional<QString> errorBodyText(const QByteArray& body) {
    if (body.isEmpty() || body.size() > maxErrorBodyBytes) return std::nullopt;
    const auto document = sorvel::json::tryParse(body);
    if (document && document->is_object()) {
        if (auto text = objectText(*document)) return text;
    }
    const auto text = strictUtf8(body);
    if (!text) return std::nullopt;
    return text->trimmed();
}

Metadata responseBodyMetadata(const QByteArray& body) {
    const auto text = errorBodyText(body);
    if (!text) return {};
    const QString redacted = diagnostics::DiagnosticsRedaction::redact(*text, responseBodyLimit);
    if (redacted.isEmpty()) return {};
    return {{QStringLiteral("response_body"), redacted}};
}

// The domain has to match as well as the number: -1001 from another domain is not a time-out.
bool isTimeout(const std::exception& error) {
    const SorvelError* url = asURLError(error);
    return url && url->code() == -1001;
}

// Works from the endpoint because APIRequestBuilder::build throws before it returns a request when
// the token is missing. The path is therefore the declared one, without the base address.
Metadata missingAccessTokenMetadata(const AnyAPIEndpoint& endpoint) {
    return {
        {QStringLiteral("method"), rawValue(endpoint.method)},
        {QStringLiteral("path"), endpoint.path},
        {QStringLiteral("error_kind"), QStringLiteral("missing_access_token")},
        {QStringLiteral("error_code"), QStringLiteral("missing_access_token")},
    };
}

} // namespace sorvel::api::APIRequestDiagnostics

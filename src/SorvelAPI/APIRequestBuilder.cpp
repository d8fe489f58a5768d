#include "APIRequestBuilder.h"

#include "APIError.h"

namespace sorvel::api {
namespace {

const QString badServerAddress = QStringLiteral("Приложение настроено неверно: некорректный адрес сервера.");
const QString badRequestAddress = QStringLiteral("Приложение настроено неверно: некорректный адрес запроса.");

// A noncharacter, so no text from outside ever holds it: pathSegment carries the "%" of its own
// escapes as this, and refuses it (and the older slash mark U+FDD0) in its input.
constexpr QChar escapeInSegment(0xFDD1);
constexpr QChar slashInSegment(0xFDD0);

bool hasControlCharacter(const QString& text) {
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control) return true;
    }
    return false;
}

bool isUnsafeSegment(const QString& segment) {
    return segment == QLatin1String(".") || segment == QLatin1String("..") || hasControlCharacter(segment);
}

// A path segment as the URL carries it: "%" and whatever a segment may not hold escaped, the
// sub-delimiters, ":" and "@" kept, and the escapes pathSegment made written as they are.
QString encodedSegment(const QString& segment) {
    static const QByteArray kept = QByteArrayLiteral("!$&'()*+,;=:@");
    static const QString escapeMark = QString::fromLatin1(QUrl::toPercentEncoding(QString(escapeInSegment)));
    return QString::fromLatin1(QUrl::toPercentEncoding(segment, kept)).replace(escapeMark, QStringLiteral("%"));
}

// Everything but the unreserved characters is escaped, so "&", "=", "#" and "+" stay inside.
QString queryPart(const QString& text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString queryText(const QList<APIQueryItem>& items) {
    QStringList parts;
    for (const APIQueryItem& item : items) {
        QString part = queryPart(item.name);
        if (item.value) part += QLatin1Char('=') + queryPart(*item.value);
        parts.append(part);
    }
    return parts.join(QLatin1Char('&'));
}

} // namespace

QStringList APIRequestBuilder::pathComponentsWithoutSlashes(const QString& path) {
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

QString APIRequestBuilder::pathSegment(const QString& outsideValue) {
    if (outsideValue.isEmpty() || outsideValue.contains(slashInSegment) || outsideValue.contains(escapeInSegment) ||
        isUnsafeSegment(outsideValue))
        throw APIError::transport(badRequestAddress);
    // Everything outside the unreserved set escaped here, so no server word can act as a
    // delimiter of any kind in the path.
    return QString::fromLatin1(QUrl::toPercentEncoding(outsideValue)).replace(QLatin1Char('%'), escapeInSegment);
}

QUrl APIRequestBuilder::url(const QString& path, const QList<APIQueryItem>& queryItems) const {
    QUrl url = m_environment.baseURL;
    if (!url.isValid()) throw APIError::transport(badServerAddress);
    const QStringList base = pathComponentsWithoutSlashes(url.path(QUrl::FullyDecoded));
    QStringList segments = pathComponentsWithoutSlashes(path);
    for (const QString& segment : segments) {
        if (isUnsafeSegment(segment)) throw APIError::transport(badRequestAddress);
    }
    if (!base.isEmpty() && !segments.isEmpty() &&
        base.last().normalized(QString::NormalizationForm_C) ==
            segments.first().normalized(QString::NormalizationForm_C))
        segments.removeFirst();
    QStringList encoded;
    for (const QString& segment : base + segments)
        encoded.append(encodedSegment(segment));
    url.setPath(QLatin1Char('/') + encoded.join(QLatin1Char('/')), QUrl::StrictMode);
    if (queryItems.isEmpty())
        url.setQuery(QString());
    else
        url.setQuery(queryText(queryItems), QUrl::StrictMode);
    if (!url.isValid()) throw APIError::transport(badRequestAddress);
    return url;
}

APIRequest APIRequestBuilder::build(const AnyAPIEndpoint& endpoint,
                                    const std::optional<QString>& accessToken) const {
    APIRequest request;
    request.url = url(endpoint.path, endpoint.queryItems);
    request.method = rawValue(endpoint.method).toLatin1();
    request.body = endpoint.body;
    request.timeoutInterval = endpoint.timeoutInterval.value_or(defaultTimeoutInterval);
    request.setHeader("Accept", "application/json");
    for (auto it = endpoint.headers.cbegin(); it != endpoint.headers.cend(); ++it)
        request.setHeader(it.key().toUtf8(), it.value().toUtf8());
    request.setHeader(APIEnvironment::desktopHeaderName, APIEnvironment::desktopHeaderValue);
    if (endpoint.authRequirement.requiresBearerToken()) {
        if (!accessToken || accessToken->isEmpty()) throw APIError::missingAccessToken();
        request.setHeader("Authorization", "Bearer " + accessToken->toUtf8());
    }
    return request;
}

} // namespace sorvel::api

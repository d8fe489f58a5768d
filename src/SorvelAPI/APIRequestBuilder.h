#pragma once

#include "APIEndpoint.h"
#include "APIEnvironment.h"
#include "APIRequest.h"

#include <QStringList>

namespace sorvel::api {

// Turns an endpoint and an optional token into a request on the base address. Pure: any thread.
class APIRequestBuilder {
public:
    static constexpr double defaultTimeoutInterval = 60;

    explicit APIRequestBuilder(APIEnvironment environment)
        : m_environment(std::move(environment)) {}

    [[nodiscard]] const APIEnvironment& environment() const { return m_environment; }

    // APIError::transport for an unusable address, APIError::missingAccessToken for a bearer
    // endpoint without a token.
    [[nodiscard]] APIRequest build(const AnyAPIEndpoint& endpoint,
                                   const std::optional<QString>& accessToken) const;

    // The base joined with the path (one leading endpoint segment equal to the last base segment
    // is dropped) and the query in list order. Refuses "." and ".." segments and control
    // characters, so a path can never climb to another collection.
    [[nodiscard]] QUrl url(const QString& path, const QList<APIQueryItem>& queryItems) const;

    // A value from outside (an id from the server, a link, the phone) made one path segment:
    // empty, ".", "..", control characters and the noncharacters U+FDD0/U+FDD1 give
    // APIError::transport. Everything outside the unreserved set is percent-encoded ("/" as %2F,
    // ":" as %3A), so the value never splits into segments and never climbs to a parent.
    static QString pathSegment(const QString& outsideValue);

    static QStringList pathComponentsWithoutSlashes(const QString& path);

private:
    APIEnvironment m_environment;
};

} // namespace sorvel::api

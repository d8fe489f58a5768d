#pragma once

#include "APIAuthRequirement.h"
#include "APIJSONCoding.h"
#include "HTTPMethod.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

namespace sorvel::api {

struct APIQueryItem {
    QString name;
    // Absent: the item is written as its bare name.
    std::optional<QString> value;

    friend bool operator==(const APIQueryItem&, const APIQueryItem&) = default;
};

// Extra header fields of an endpoint; their order carries no meaning.
using APIHeaders = QMap<QString, QString>;

// One call to the server, whatever it answers with: what the request builder reads.
struct AnyAPIEndpoint {
    HTTPMethod method = HTTPMethod::get;
    // Below the base address, not percent-encoded; slashes at the ends and repeated ones carry
    // no meaning. Ids from outside go in through APIRequestBuilder::pathSegment.
    QString path;
    QList<APIQueryItem> queryItems;
    APIHeaders headers;
    std::optional<QByteArray> body;
    APIAuthRequirement authRequirement = APIAuthRequirement::none();
    // Seconds; absent gives the builder's 60.
    std::optional<double> timeoutInterval;

    friend bool operator==(const AnyAPIEndpoint&, const AnyAPIEndpoint&) = default;
};

// A call tied to the type that APIClient::send returns for it.
template <typename Response>
struct APIEndpoint : AnyAPIEndpoint {
    using ResponseType = Response;

    APIEndpoint(HTTPMethod method, QString path, QList<APIQueryItem> queryItems, APIHeaders headers,
                std::optional<QByteArray> body, APIAuthRequirement authRequirement,
                std::optional<double> timeoutInterval)
        : AnyAPIEndpoint{method,          std::move(path), std::move(queryItems), std::move(headers),
                         std::move(body), authRequirement, timeoutInterval} {}

    // The body encoded as JSON and "Content-Type: application/json" set over an entry of exactly
    // that key. The encoder's failure passes through.
    template <typename Body>
    static APIEndpoint json(HTTPMethod method, QString path, const Body& body, QList<APIQueryItem> queryItems,
                            APIHeaders headers, APIAuthRequirement authRequirement,
                            std::optional<double> timeoutInterval,
                            const APIJSONEncoder& encoder = APIJSONCoding::makeEncoder()) {
        headers.insert(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
        QByteArray encoded = encoder.encode(body);
        return APIEndpoint(method, std::move(path), std::move(queryItems), std::move(headers),
                           std::move(encoded), authRequirement, timeoutInterval);
    }
};

} // namespace sorvel::api

#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QUrl>
#include <optional>
#include <utility>

namespace sorvel::api {

// A finished request, ready for a transport: what goes on the wire, in order.
struct APIRequest {
    using Header = std::pair<QByteArray, QByteArray>;

    QUrl url;
    QByteArray method;
    QList<Header> headers;
    std::optional<QByteArray> body;
    // Seconds without any transfer before the request fails.
    double timeoutInterval = 60;

    // Replaces a field of the same name (compared without case) where it stands, else appends.
    void setHeader(const QByteArray& name, const QByteArray& value);
    [[nodiscard]] std::optional<QByteArray> header(const QByteArray& name) const;

    // Idle time-out, same-origin redirects only, no cache.
    [[nodiscard]] QNetworkRequest networkRequest() const;

    friend bool operator==(const APIRequest&, const APIRequest&) = default;
};

} // namespace sorvel::api

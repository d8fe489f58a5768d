/*
 * Fills and reads a header list by case-insensitive name, and turns the URL, headers and time
 * limit into a QNetworkRequest; the method and body are left for the sender to pass on.
 */
#include "APIRequest.h"

#include <cmath>

namespace sorvel::api {

void APIRequest::setHeader(const QByteArray& name, const QByteArray& value) {
    for (Header& header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
            // The name is replaced with the value, so setting "accept" and then "Accept" leaves
            // one "Accept" field in the old place.
            header = {name, value};
            return;
        }
    }
    headers.append({name, value});
}

std::optional<QByteArray> APIRequest::header(const QByteArray& name) const {
    for (const Header& header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) return header.second;
    }
    return std::nullopt;
}

QNetworkRequest APIRequest::networkRequest() const {
    QNetworkRequest request(url);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    // Credentials never follow a redirect to another origin.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Qt takes a transfer time-out of 0 as no time-out, hence the floor of 1 ms; the ceiling keeps
    // the cast within int. 60 s gives 60000.
    const double milliseconds =
        std::clamp(timeoutInterval * 1000.0, 1.0, double(std::numeric_limits<int>::max()));
    request.setTransferTimeout(static_cast<int>(std::lround(milliseconds)));
    return request;
}

} // namespace sorvel::api

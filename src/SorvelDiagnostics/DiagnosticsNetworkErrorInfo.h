#pragma once

#include <QUrl>

namespace sorvel::diagnostics {

// What a URL-loading error (domain "NSURLErrorDomain") adds to its error detail. The server
// client's URL error derives from SorvelError and from this, so the detail can name the path that
// failed; an error without it simply has no failing path.
class DiagnosticsNetworkErrorInfo {
public:
    virtual ~DiagnosticsNetworkErrorInfo() = default;
    // The address of the request that failed; empty when unknown.
    [[nodiscard]] virtual QUrl failingURL() const = 0;
};

} // namespace sorvel::diagnostics

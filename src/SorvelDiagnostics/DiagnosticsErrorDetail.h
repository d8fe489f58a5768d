#pragma once

#include <QString>
#include <exception>
#include <optional>

namespace sorvel::diagnostics {

// One redacted line that says exactly what failed: type, domain and code, descriptions, the URL or
// decoding detail, and the chain of underlying errors. Any SorvelError; other exceptions are
// described by their type and text alone.
namespace DiagnosticsErrorDetail {

QString detail(const std::exception& error, int limit);
// The error's own description for the user, else Foundation's generic sentence with domain and code.
QString localizedDescription(const std::exception& error);
// Domain + "#" + code, unredacted: "NSURLErrorDomain#-1001".
QString domainAndCode(const std::exception& error);
// The underlying errors alone, redacted; nothing when there are none.
std::optional<QString> underlyingChain(const std::exception& error, int limit);

} // namespace DiagnosticsErrorDetail
} // namespace sorvel::diagnostics

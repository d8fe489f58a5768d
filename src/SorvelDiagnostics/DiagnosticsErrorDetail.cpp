/*
 * Flattens an exception into text for diagnostics. describe() first brings any exception to one
 * common shape; the public functions then pick from it or add parts that depend on the error's
 * dynamic type, found by dynamic_cast. Underlying errors are walked from the outermost inwards and
 * described the same way. The full line and the chain are redacted after joining, while the
 * description and the domain with code are returned as they are.
 */
#include "DiagnosticsErrorDetail.h"

#include "DiagnosticsNetworkErrorInfo.h"
#include "DiagnosticsRedaction.h"
#include "SorvelStorage/DecodingError.h"

#include <QStringList>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace sorvel::diagnostics::DiagnosticsErrorDetail {
namespace {

// Bounds the line's length, and also ends the walk should a chain lead back to itself.
constexpr int maxUnderlying = 4;

// An error seen the way every error can be: type, domain, code, description.
struct Described {
    QString typeName;
    QString domain;
    int code = 0;
    QString description;
    // The error's own technical text; detail() shows it only where it differs from the
    // description.
    QString native;
};

QString demangled(const std::type_info& type) {
    int status = 0;
    // __cxa_demangle returns malloc'ed memory, so it is released with std::free. When it fails,
    // the raw type name is used.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                std::free);
    return QString::fromUtf8(status == 0 && name ? name.get() : type.name());
}

// Foundation's text for an error that brings no description of its own.
QString genericDescription(const QString& domain, int code) {
    return QStringLiteral("The operation couldn’t be completed. (%1 error %2.)").arg(domain).arg(code);
}

Described describe(const std::exception& error) {
    if (const auto* sorvel = dynamic_cast<const SorvelError*>(&error)) {
        Described d{sorvel->typeName(), sorvel->domain(), sorvel->code(), sorvel->userText(),
                    sorvel->traceText()};
        if (d.description.isEmpty()) d.description = genericDescription(d.domain, d.code);
        return d;
    }
    const QString type = demangled(typeid(error));
    const QString text = QString::fromUtf8(error.what());
    // Without a domain or code of its own, the exception gets its type as domain and 0 as code: a
    // std::runtime_error saying "disk full" yields std::runtime_error#0 from domainAndCode().
    return {type, type, 0, text.isEmpty() ? genericDescription(type, 0) : text, text};
}

QString codingPath(const DecodingError& error) {
    // An empty path means the failure lies at the top level; the marker keeps the field from
    // looking blank.
    return error.codingPath().isEmpty() ? QStringLiteral("<root>")
                                        : error.codingPath().join(QLatin1Char('.'));
}

QString decodingPart(const DecodingError& error) {
    const QString path = QStringLiteral(" path=") + codingPath(error);
    switch (error.kind()) {
    case DecodingError::Kind::typeMismatch:
        return QStringLiteral("decoding=typeMismatch expected=") + error.expectedType() + path;
    case DecodingError::Kind::valueNotFound:
        return QStringLiteral("decoding=valueNotFound expected=") + error.expectedType() + path;
    case DecodingError::Kind::keyNotFound:
        return QStringLiteral("decoding=keyNotFound key=") + error.missingKey() + path;
    case DecodingError::Kind::dataCorrupted:
        return QStringLiteral("decoding=dataCorrupted") + path + QStringLiteral(" debug=") +
               error.debugDescription();
    }
    return QStringLiteral("decoding=unknown");
}

std::optional<QString> networkPart(const std::exception& error, const Described& described) {
    // The domain decides, not the class: an error of this domain without the network interface
    // still gets its url_code, just no failing_path.
    if (described.domain != QLatin1StringView("NSURLErrorDomain")) return std::nullopt;
    QString part = QStringLiteral("url_code=") + QString::number(described.code);
    if (const auto* info = dynamic_cast<const DiagnosticsNetworkErrorInfo*>(&error)) {
        // Only the path is taken, which leaves the host, user info and query out of the line.
        const QString path = info->failingURL().path(QUrl::FullyDecoded);
        if (!path.isEmpty()) part += QStringLiteral(" failing_path=") + path;
    }
    return part;
}

QStringList underlyingTexts(const std::exception& error) {
    QStringList texts;
    const auto* sorvel = dynamic_cast<const SorvelError*>(&error);
    auto next = sorvel ? sorvel->underlying() : nullptr;
    // Of six chained errors the four nearest to the reported one are kept.
    while (next && texts.size() < maxUnderlying) {
        const Described d = describe(*next);
        texts.append(d.domain + QLatin1Char('#') + QString::number(d.code) + QStringLiteral(": ") +
                     d.description);
        next = next->underlying();
    }
    return texts;
}

// Shared by detail() and underlyingChain(), so both write a chain alike.
const QString underlyingSeparator = QStringLiteral(" ← ");

} // namespace

QString localizedDescription(const std::exception& error) {
    return describe(error).description;
}

QString detail(const std::exception& error, int limit) {
    const Described d = describe(error);
    QStringList parts{QStringLiteral("type=") + d.typeName, QStringLiteral("domain=") + d.domain,
                      QStringLiteral("code=") + QString::number(d.code),
                      QStringLiteral("description=") + d.description};
    if (const auto* sorvel = dynamic_cast<const SorvelError*>(&error)) {
        if (const QString reason = sorvel->failureReason(); !reason.isEmpty())
            parts.append(QStringLiteral("reason=") + reason);
        if (const QString recovery = sorvel->recoverySuggestion(); !recovery.isEmpty())
            parts.append(QStringLiteral("recovery=") + recovery);
    }
    if (const auto network = networkPart(error, d)) parts.append(*network);
    if (const auto* decoding = dynamic_cast<const DecodingError*>(&error))
        parts.append(decodingPart(*decoding));
    // For exceptions outside SorvelError this adds nothing: their native text either equals the
    // description or is empty.
    if (!d.native.isEmpty() && d.native != d.description) parts.append(QStringLiteral("native=") + d.native);
    if (const QStringList underlying = underlyingTexts(error); !underlying.isEmpty())
        parts.append(QStringLiteral("underlying=") + underlying.join(underlyingSeparator));
    // Redaction runs once over the joined line, so the limit is for all parts together, not for
    // each.
    return DiagnosticsRedaction::redact(parts.join(QStringLiteral(" | ")), limit);
}

QString domainAndCode(const std::exception& error) {
    const Described d = describe(error);
    return d.domain + QLatin1Char('#') + QString::number(d.code);
}

std::optional<QString> underlyingChain(const std::exception& error, int limit) {
    const QStringList underlying = underlyingTexts(error);
    if (underlying.isEmpty()) return std::nullopt;
    QString redacted = DiagnosticsRedaction::redact(underlying.join(underlyingSeparator), limit);
    // Text that redaction leaves empty counts as no chain, so a returned string always has
    // content.
    if (redacted.isEmpty()) return std::nullopt;
    return redacted;
}

} // namespace sorvel::diagnostics::DiagnosticsErrorDetail

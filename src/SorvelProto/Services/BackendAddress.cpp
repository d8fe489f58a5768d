/*
 * Reads the server address from the info map and accepts it in one exact form only. resolve()
 * separates an absent key from a bad value, and parse() cuts the text into scheme, authority and
 * tail, checks each and lets QUrl judge the whole last. name() turns a failure into the word used
 * in messages.
 */
#include "BackendAddress.h"

namespace sorvel::proto::BackendAddress {
namespace {

const QString kKey = QStringLiteral("SorvelAPIBaseURL");
const QString kPath = QStringLiteral("/v4/api");

#ifdef SORVEL_TEST_SERVER
// Test builds also let a loopback server double through: http://127.0.0.1:<port>/v4/api.
bool isLoopbackTestAddress(const QString& scheme, const QString& host, const QString& port) {
    if (scheme != QLatin1String("http") || host != QLatin1String("127.0.0.1") || port.isEmpty()) return false;
    bool ok = false;
    const int number = port.toInt(&ok);
    // Comparing with the number written back refuses other spellings of it: "080" reads as 80 but
    // does not equal "80".
    return ok && number > 0 && number < 65536 && port == QString::number(number);
}
#else
bool isLoopbackTestAddress(const QString&, const QString&, const QString&) {
    return false;
}
#endif

// QUrl lower-cases the scheme and cannot tell an empty user name from none, so the text itself
// is taken apart first and QUrl only checks the characters.
std::variant<QUrl, Failure> parse(const QString& text) {
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon <= 0) return Failure::invalid;
    const QString scheme = text.left(colon);
    const QString rest = text.mid(colon + 1);
    if (!rest.startsWith(QLatin1String("//"))) return Failure::invalid;
    qsizetype authorityEnd = rest.size();
    // The authority ends at the earliest of these characters, or at the end of the text. The
    // search starts at 2 to step over the leading slashes.
    for (QChar stop : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype at = rest.indexOf(stop, 2);
        if (at >= 0) authorityEnd = std::min(authorityEnd, at);
    }
    const QString authority = rest.mid(2, authorityEnd - 2);
    const QString tail = rest.mid(authorityEnd);
    if (authority.contains(QLatin1Char('@'))) return Failure::invalid;
    QString host = authority;
    QString port;
    const qsizetype portColon = authority.lastIndexOf(QLatin1Char(':'));
    // "host:443" splits into "host" and "443". A closing bracket means the last colon belongs to
    // an IPv6 literal, not to a port.
    if (portColon >= 0 && !authority.endsWith(QLatin1Char(']'))) {
        host = authority.left(portColon);
        port = authority.mid(portColon + 1);
    }
    const bool loopback = isLoopbackTestAddress(scheme, host, port);
    if (scheme != QLatin1String("https") && !loopback) return Failure::invalid;
    // Tests the colon rather than the port text, so "host:" with nothing after it is refused too.
    if (host.isEmpty() || (portColon >= 0 && !loopback)) return Failure::invalid;
    if (tail.contains(QLatin1Char('?')) || tail.contains(QLatin1Char('#'))) return Failure::invalid;
    // The match is exact: a trailing slash or a missing path is refused.
    if (tail != kPath) return Failure::invalid;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return Failure::invalid;
    return url;
}

} // namespace

QString name(Failure failure) {
    return failure == Failure::missing ? QStringLiteral("missing") : QStringLiteral("invalid");
}

std::variant<QUrl, Failure> resolve(const QVariantMap& info) {
    if (!info.contains(kKey)) return Failure::missing;
    const QVariant value = info.value(kKey);
    // A key that is present with a number or a list counts as invalid, not missing.
    if (value.typeId() != QMetaType::QString) return Failure::invalid;
    return parse(value.toString());
}

} // namespace sorvel::proto::BackendAddress

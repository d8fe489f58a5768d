/*
 * Turns percent escapes into bytes first and checks the whole as UTF-8 afterwards, since one
 * character may be spread over several escapes. Decoding runs once, so "%2541" gives "%41".
 */
#include "DiagnosticsPercentDecoding.h"

#include <QStringDecoder>

namespace sorvel::diagnostics {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

std::optional<QString> strictPercentDecoded(const QString& text) {
    if (!text.contains(QLatin1Char('%'))) return text;
    const QByteArray utf8 = text.toUtf8();
    QByteArray bytes;
    bytes.reserve(utf8.size());
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        if (utf8[i] != '%') {
            bytes.append(utf8[i]);
            continue;
        }
        // Both digits must be there: "%4" stops here, while "%41" has size 3 and gives "A".
        if (i + 2 >= utf8.size()) return std::nullopt;
        const int high = hexValue(utf8[i + 1]);
        const int low = hexValue(utf8[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes.append(char(high * 16 + low));
        i += 2;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder.decode(bytes);
    // Storing the result as a QString has already run the conversion, so the error flag is set by
    // now.
    if (decoder.hasError()) return std::nullopt;
    return decoded;
}

} // namespace sorvel::diagnostics

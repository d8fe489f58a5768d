/*
 * Collects the fields of a block line by line and gives out an event at the blank line that ends
 * it. Nothing carries over to the next block, not even the id.
 */
#include "SSEParser.h"

#include <charconv>

namespace sorvel::api {
namespace {

// An optional sign, then ASCII digits, within 64 bits.
std::optional<qint64> signedDecimal(const QString& text) {
    const QByteArray bytes = text.toLatin1();
    if (text.size() != bytes.size()) return std::nullopt;
    const char* begin = bytes.constData();
    const char* end = begin + bytes.size();
    // std::from_chars takes a minus but no plus, so the plus is skipped here and "+-5" is refused.
    const bool plus = begin != end && *begin == '+';
    if (plus) ++begin;
    if (begin == end || (plus && *begin == '-')) return std::nullopt;
    qint64 value = 0;
    const auto [at, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || at != end) return std::nullopt;
    return value;
}

} // namespace

std::optional<SSEEvent> SSEParser::consume(const QString& line, bool wellFormed) {
    if (line.isEmpty()) return finish();
    if (line.startsWith(QLatin1Char(':'))) return std::nullopt;
    // "data: x" gives the value "x", and "data" without a colon an empty one. Only one leading
    // space is dropped.
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    const QString name = colon < 0 ? line : line.left(colon);
    QString value = colon < 0 ? QString() : line.mid(colon + 1);
    if (value.startsWith(QLatin1Char(' '))) value.remove(0, 1);
    if (name == QLatin1String("id"))
        m_id = value;
    else if (name == QLatin1String("event"))
        m_event = value;
    else if (name == QLatin1String("data")) {
        m_dataLines.append(value);
        // One malformed data line marks the whole event.
        m_dataIsUTF8 = m_dataIsUTF8 && wellFormed;
    } else if (name == QLatin1String("retry"))
        m_retryMilliseconds = signedDecimal(value);
    return std::nullopt;
}

std::optional<SSEEvent> SSEParser::finish() {
    // A block with just an id still makes an event, with empty data.
    if (!m_id && !m_event && !m_retryMilliseconds && m_dataLines.isEmpty()) return std::nullopt;
    SSEEvent event{m_id, m_event, m_dataLines.join(QLatin1Char('\n')), m_retryMilliseconds, m_dataIsUTF8};
    *this = SSEParser();
    return event;
}

} // namespace sorvel::api

/*
 * Cuts incoming bytes into lines and keeps the unfinished rest in m_pending until a later feed()
 * or finish(). The UTF-8 check runs on the raw bytes, because the converted text no longer shows
 * whether a replacement character was sent or put in.
 */
#include "SSELineSplitter.h"

namespace sorvel::api {
namespace {

// The second byte of some sequences has a narrower range, passed as low and high. A position past
// the end fails, so a truncated sequence is malformed.
bool isContinuationByte(const QByteArray& bytes, qsizetype at, uchar low = 0x80, uchar high = 0xBF) {
    if (at >= bytes.size()) return false;
    const uchar c = uchar(bytes[at]);
    return c >= low && c <= high;
}

// The length of the well-formed UTF-8 sequence starting at the byte, 0 when there is none: no
// overlong forms, surrogates or values past U+10FFFF.
qsizetype utf8SequenceLength(const QByteArray& bytes, qsizetype at) {
    const uchar c = uchar(bytes[at]);
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) return isContinuationByte(bytes, at + 1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        // E0 80 80 would be overlong, and ED A0 80 would be the surrogate U+D800.
        const uchar low = c == 0xE0 ? 0xA0 : 0x80;
        const uchar high = c == 0xED ? 0x9F : 0xBF;
        return isContinuationByte(bytes, at + 1, low, high) && isContinuationByte(bytes, at + 2) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        // F0 90 80 80 is U+10000, the first value needing four bytes; F4 8F BF BF is U+10FFFF, the
        // last allowed.
        const uchar low = c == 0xF0 ? 0x90 : 0x80;
        const uchar high = c == 0xF4 ? 0x8F : 0xBF;
        return isContinuationByte(bytes, at + 1, low, high) && isContinuationByte(bytes, at + 2) &&
                       isContinuationByte(bytes, at + 3)
                   ? 4
                   : 0;
    }
    return 0;
}

bool isWellFormedUTF8(const QByteArray& bytes) {
    for (qsizetype at = 0; at < bytes.size();) {
        const qsizetype length = utf8SequenceLength(bytes, at);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

} // namespace

QStringList SSELineSplitter::feed(const QByteArray& bytes, QList<bool>* wellFormed) {
    QStringList lines;
    qsizetype start = 0;
    // "a\r" followed by "\nb" gives the line "a" and leaves "b" pending, with no empty line
    // between. An empty piece leaves the flag standing.
    if (m_afterCR && !bytes.isEmpty() && bytes.front() == '\n') start = 1;
    if (!bytes.isEmpty()) m_afterCR = false;
    for (qsizetype i = start; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c != '\r' && c != '\n') continue;
        // Converted only once the line is whole, so a character split between two pieces is joined
        // first.
        m_pending += bytes.mid(start, i - start);
        lines.append(QString::fromUtf8(m_pending));
        if (wellFormed) wellFormed->append(isWellFormedUTF8(m_pending));
        m_pending.clear();
        if (c == '\r') {
            if (i + 1 == bytes.size())
                m_afterCR = true;
            else if (bytes[i + 1] == '\n')
                ++i;
        }
        start = i + 1;
    }
    m_pending += bytes.mid(start);
    return lines;
}

std::optional<QString> SSELineSplitter::finish(bool* wellFormed) {
    m_afterCR = false;
    if (m_pending.isEmpty()) return std::nullopt;
    const QString line = QString::fromUtf8(m_pending);
    if (wellFormed) *wellFormed = isWellFormedUTF8(m_pending);
    m_pending.clear();
    return line;
}

} // namespace sorvel::api

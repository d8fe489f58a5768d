#include "SSELineSplitter.h"

namespace sorvel::api {
namespace {

bool isContinuation(const QByteArray& bytes, qsizetype at, uchar low = 0x80, uchar high = 0xBF) {
    if (at >= bytes.size()) return false;
    const uchar c = uchar(bytes[at]);
    return c >= low && c <= high;
}

// The length of the well-formed UTF-8 sequence starting at the byte, 0 when there is none.
qsizetype sequenceLength(const QByteArray& bytes, qsizetype at) {
    const uchar c = uchar(bytes[at]);
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) return isContinuation(bytes, at + 1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        const uchar low = c == 0xE0 ? 0xA0 : 0x80;
        const uchar high = c == 0xED ? 0x9F : 0xBF;
        return isContinuation(bytes, at + 1, low, high) && isContinuation(bytes, at + 2) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        const uchar low = c == 0xF0 ? 0x90 : 0x80;
        const uchar high = c == 0xF4 ? 0x8F : 0xBF;
        return isContinuation(bytes, at + 1, low, high) && isContinuation(bytes, at + 2) &&
                       isContinuation(bytes, at + 3)
                   ? 4
                   : 0;
    }
    return 0;
}

// A line's text. A byte that is not part of well-formed UTF-8 is kept as the lone surrogate
// U+DC80 to U+DCFF, so a reader that needs UTF-8 sees that it was not (no strict encoder takes
// a lone surrogate), while a lenient one still reads a replaced character as before.
QString lineText(const QByteArray& bytes) {
    QString text;
    qsizetype start = 0;
    qsizetype at = 0;
    while (at < bytes.size()) {
        const qsizetype length = sequenceLength(bytes, at);
        if (length > 0) {
            at += length;
            continue;
        }
        text += QString::fromUtf8(bytes.constData() + start, at - start);
        text += QChar(0xDC00 + uchar(bytes[at]));
        start = ++at;
    }
    if (start == 0) return QString::fromUtf8(bytes);
    return text + QString::fromUtf8(bytes.constData() + start, bytes.size() - start);
}

} // namespace

QStringList SSELineSplitter::feed(const QByteArray& bytes) {
    QStringList lines;
    qsizetype start = 0;
    if (m_afterCR && !bytes.isEmpty() && bytes.front() == '\n') start = 1;
    if (!bytes.isEmpty()) m_afterCR = false;
    for (qsizetype i = start; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c != '\r' && c != '\n') continue;
        m_pending += bytes.mid(start, i - start);
        lines.append(lineText(m_pending));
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

std::optional<QString> SSELineSplitter::finish() {
    m_afterCR = false;
    if (m_pending.isEmpty()) return std::nullopt;
    const QString line = lineText(m_pending);
    m_pending.clear();
    return line;
}

} // namespace sorvel::api

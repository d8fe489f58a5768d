#include "SSELineSplitter.h"

namespace sorvel::api {

QStringList SSELineSplitter::feed(const QByteArray& bytes) {
    QStringList lines;
    qsizetype start = 0;
    if (m_afterCR && !bytes.isEmpty() && bytes.front() == '\n') start = 1;
    if (!bytes.isEmpty()) m_afterCR = false;
    for (qsizetype i = start; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c != '\r' && c != '\n') continue;
        m_pending += bytes.mid(start, i - start);
        lines.append(QString::fromUtf8(m_pending));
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
    const QString line = QString::fromUtf8(m_pending);
    m_pending.clear();
    return line;
}

} // namespace sorvel::api

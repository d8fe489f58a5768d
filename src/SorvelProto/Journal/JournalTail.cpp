#include "JournalTail.h"

#include <QFile>

namespace sorvel::proto::JournalTail {

QStringList lines(const QString& path, int count) {
    QFile file(path);
    if (count <= 0 || !file.open(QIODevice::ReadOnly)) return {};
    const qint64 size = file.size();
    constexpr qint64 step = 64 * 1024;
    for (qint64 start = size;;) {
        start = std::max<qint64>(0, start - step);
        if (!file.seek(start)) return {};
        const QByteArray tail = file.read(size - start);
        QList<QByteArrayView> pieces;
        qsizetype at = 0;
        // Past the start of the file the first piece may be the end of a longer line.
        if (start > 0) {
            const qsizetype lineFeed = tail.indexOf('\n');
            at = lineFeed < 0 ? tail.size() : lineFeed + 1;
        }
        while (at < tail.size()) {
            qsizetype end = tail.indexOf('\n', at);
            if (end < 0) end = tail.size();
            if (end > at) pieces.append(QByteArrayView(tail).sliced(at, end - at));
            at = end + 1;
        }
        if (pieces.size() >= count || start == 0) {
            QStringList result;
            for (qsizetype i = std::max<qsizetype>(0, pieces.size() - count); i < pieces.size(); ++i)
                result.append(QString::fromUtf8(pieces[i]));
            return result;
        }
    }
}

} // namespace sorvel::proto::JournalTail

#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

namespace sorvel::test {

inline QByteArray readBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file's lines without the final empty piece.
inline QStringList readLines(const QString& path) {
    QStringList lines = QString::fromUtf8(readBytes(path)).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// A journal line without its time stamp: "<kind word> · <text>".
inline QString withoutTime(const QString& line) {
    return line.section(QStringLiteral(" · "), 1);
}

inline QStringList withoutTimes(const QStringList& lines) {
    QStringList result;
    for (const QString& line : lines)
        result.append(withoutTime(line));
    return result;
}

} // namespace sorvel::test

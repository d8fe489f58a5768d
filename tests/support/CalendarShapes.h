#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace sorvel::test::CalendarShapes {

// Content lines, each ended by CRLF, of the shapes libical reads in time that grows with their
// square: a long line, and a property of many values or parameters.

// "DESCRIPTION:" and `bytes` letters on one line.
inline QByteArray description(qsizetype bytes) {
    return "DESCRIPTION:" + QByteArray(bytes, 'a') + "\r\n";
}

// A DESCRIPTION line of `bytes` bytes in all, folded into lines of 75 octets.
inline QByteArray foldedDescription(qsizetype bytes) {
    const QByteArray line = "DESCRIPTION:" + QByteArray(bytes - 12, 'a');
    QByteArray out = line.left(75);
    for (qsizetype at = 75; at < line.size(); at += 74)
        out += "\r\n " + line.mid(at, 74);
    return out + "\r\n";
}

// An EXDATE or RDATE of dates from the first of December 2026 on, `values` of them.
inline QByteArray dates(const char* property, int values) {
    QByteArray line = QByteArray(property) + ";VALUE=DATE:20261201";
    line.reserve(line.size() + 9 * qsizetype(values));
    for (int i = 1; i < values; ++i)
        line += ",2026120" + QByteArray::number(1 + i % 6);
    return line + "\r\n";
}

// An ATTENDEE of `parameters` parameters.
inline QByteArray attendee(int parameters) {
    return "ATTENDEE" + QByteArray(";CN=a").repeated(parameters) + ":mailto:anna@example.com\r\n";
}

// A file's lines ended by carriage returns alone, as old Mac programs wrote them: its CRLFs become CRs.
inline QByteArray returnsOnly(QByteArray text) {
    return text.replace("\r\n", "\r");
}

} // namespace sorvel::test::CalendarShapes

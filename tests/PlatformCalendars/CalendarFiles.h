#pragma once

#include "Platform/Calendars/VdirCalendars.h"
#include "support/ScopedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <ctime>
#include <gtest/gtest.h>

namespace sorvel::test {

// Writes one file, making its folders; "\n" in the text becomes CRLF as iCalendar wants.
inline void putFile(const QString& path, const QByteArray& text, bool crlf = true) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    QByteArray bytes = text;
    if (crlf) bytes.replace("\n", "\r\n");
    file.write(bytes);
}

// The journal's lines of a read's notes, one after another.
inline QString said(const QList<platform::ReadNote>& notes) {
    QStringList lines;
    for (const platform::ReadNote& note : notes)
        lines.append(note.line);
    return lines.join(QLatin1Char('\n'));
}

// The process's local zone for the life of the object.
class PinnedZone {
public:
    explicit PinnedZone(const char* zone) {
        m_environment.set("TZ", zone);
        ::tzset();
    }
    ~PinnedZone() {
        m_environment.restore();
        ::tzset();
    }

private:
    ScopedEnvironment m_environment;
};

} // namespace sorvel::test

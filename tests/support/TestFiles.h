#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <gtest/gtest.h>

namespace sorvel::test {

// Writes the bytes, making the folders on the way; fails the test when it cannot.
inline void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The file's bytes, or nothing when it cannot be read.
inline QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Bytes that look like nothing: the same for the same seed (xorshift), so a failure repeats.
inline QByteArray noiseBytes(qsizetype size, quint32 seed = 2463534242u) {
    QByteArray bytes(size, '\0');
    for (char& byte : bytes) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        byte = char(seed);
    }
    return bytes;
}

} // namespace sorvel::test

#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvel::test {

// Puts a named pipe at path and runs the reader of that path on a thread of its own: true when it
// returns within the wait although nothing ever writes to the pipe. A reader that blocks is freed
// by opening the pipe's writing end, so a failing test ends instead of hanging.
inline bool returnsBesideAPipe(const QString& path, const std::function<void()>& reader) {
    QDir().mkpath(QFileInfo(path).path());
    const QByteArray name = QFile::encodeName(path);
    if (::mkfifo(name.constData(), 0600) != 0) return false;
    auto done = std::async(std::launch::async, reader);
    const bool returned = done.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    if (!returned) {
        const int writer = ::open(name.constData(), O_WRONLY | O_CLOEXEC);
        if (writer >= 0) ::close(writer);
    }
    done.wait();
    return returned;
}

} // namespace sorvel::test

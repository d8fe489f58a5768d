#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <nlohmann/json.hpp>

namespace sorvel::test {

inline QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(bytes);
}

// The lines of a JSON-lines file, each without its line feed; the file must end with one.
inline QList<QByteArray> fileLines(const QString& path) {
    QByteArray bytes = readFile(path);
    if (bytes.isEmpty()) return {};
    EXPECT_TRUE(bytes.endsWith('\n')) << path.toStdString();
    bytes.chop(1);
    return bytes.split('\n');
}

// Parses one line, checking it is an object with exactly the five keys in their order.
inline nlohmann::ordered_json parsedEventLine(const QByteArray& line) {
    const auto object = nlohmann::ordered_json::parse(line.constBegin(), line.constEnd());
    std::vector<std::string> keys;
    for (const auto& item : object.items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"timestamp", "level", "category", "message", "metadata"}))
        << line.toStdString();
    return object;
}

} // namespace sorvel::test

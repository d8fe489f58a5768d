#include "Milestone.h"

#include "SorvelStorage/SorvelStorage.h"
#include "SorvelStorage/UserDefaults.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <nlohmann/json.hpp>
#include <unistd.h>

namespace sorvel::proto::Milestone {
namespace {

bool appendOnce(const QByteArray& path, const QByteArray& bytes) {
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += n;
    }
    ::close(fd);
    return true;
}

// A file cut off mid-line must not glue this process's first milestone onto it.
QByteArray lineBreakIfCut(const QString& path) {
    static std::once_flag checked;
    QByteArray prefix;
    std::call_once(checked, [&] {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly) && file.size() > 0 && file.seek(file.size() - 1) &&
            file.read(1) != "\n")
            prefix = "\n";
    });
    return prefix;
}

void append(const QByteArray& bytes) {
    const QString path = filePath();
    const QByteArray line = lineBreakIfCut(path) + bytes;
    if (appendOnce(QFile::encodeName(path), line)) return;
    QDir().mkpath(QFileInfo(path).absolutePath());
    appendOnce(QFile::encodeName(path), line);
}

// QSettings objects are not shared across threads; the marker's read and write must not interleave.
std::mutex onceLock;

} // namespace

QString filePath() {
    return storage::SorvelStorage::current().logsDirectory() + QStringLiteral("/milestones.jsonl");
}

void hit(const QString& name, const Meta& meta) {
    nlohmann::json object = {{"ts", double(QDateTime::currentMSecsSinceEpoch()) / 1000.0},
                             {"name", name.toStdString()}};
    if (!meta.isEmpty()) {
        nlohmann::json values = nlohmann::json::object();
        for (auto it = meta.cbegin(); it != meta.cend(); ++it)
            values[it.key().toStdString()] = it.value().toStdString();
        object["meta"] = std::move(values);
    }
    std::string text;
    try {
        text = object.dump();
    } catch (const nlohmann::json::exception&) {
        return; // invalid UTF-8 in a name or value
    }
    append(QByteArray::fromStdString(text) + '\n');
}

void once(const QString& name, const Meta& meta) {
    const QString key = QStringLiteral("sorvel.proto.milestone.") + name;
    {
        std::lock_guard lock(onceLock);
        auto defaults = UserDefaults::standard();
        if (defaults->value(key).toBool()) return;
        // Stored first: a line that fails to be written is never retried.
        defaults->setValue(key, true);
        defaults->sync();
    }
    hit(name, meta);
}

} // namespace sorvel::proto::Milestone

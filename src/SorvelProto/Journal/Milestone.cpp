#include "Milestone.h"

#include "SorvelStorage/AppendFile.h"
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

// A file cut off mid-line must not glue this process's first milestone onto it.
void append(const QByteArray& line) {
    static std::once_flag checked;
    const QString path = filePath();
    QByteArray prefix;
    std::call_once(checked, [&] {
        if (AppendFile::endsMidLine(path)) prefix = "\n";
    });
    AppendFile::append(path, prefix + line);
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
        UserDefaults::sync(*defaults);
    }
    hit(name, meta);
}

} // namespace sorvel::proto::Milestone

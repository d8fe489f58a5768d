#include "SorvelProto/Tasks/TaskFile.h"

#include "SorvelProto/Journal/Trace.h"
#include "SorvelProto/People/StoreFile.h"
#include "SorvelStorage/AtomicFile.h"
#include "SorvelStorage/FileBounds.h"
#include "SorvelStorage/SorvelStorage.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace sorvel::proto {

TaskFile::TaskFile(QString name, QString variable, QString topic)
    : m_name(std::move(name))
    , m_variable(std::move(variable))
    , m_topic(std::move(topic)) {}

QString TaskFile::path() const {
    if (!m_variable.isEmpty()) {
        const QString moved = qEnvironmentVariable(m_variable.toUtf8().constData());
        if (!moved.isEmpty()) return moved;
    }
    return QDir(storage::SorvelStorage::current().dataDirectory()).filePath(m_name);
}

std::optional<QByteArray> TaskFile::read() {
    AtomicFile::sweep(path());
    FileBounds::Read read = FileBounds::read(path(), FileBounds::Holds::tasks);
    switch (read.outcome) {
    case FileBounds::Read::Outcome::read: return std::move(read.bytes);
    case FileBounds::Read::Outcome::missing: return std::nullopt;
    case FileBounds::Read::Outcome::unreadable:
    case FileBounds::Read::Outcome::oversize: break;
    }
    return QByteArray();
}

bool TaskFile::keepDamaged(const QString& title, const QString& kept, int lost) {
    m_blocked = !StoreFile::keepDamaged(path(), m_topic, {title, kept, lost, {}});
    return !m_blocked;
}

bool TaskFile::write(const QByteArray& bytes) {
    if (m_blocked) return false;
    try {
        AtomicFile::write(path(), bytes);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

qint64 TaskFile::highestNumber(const QByteArray& bytes, const char* key) {
    const QRegularExpression pattern(QStringLiteral("\"%1\"\\s*:\\s*(\\d{1,18})").arg(QLatin1String(key)));
    qint64 highest = 0;
    for (auto it = pattern.globalMatch(QString::fromUtf8(bytes)); it.hasNext();)
        highest = std::max(highest, it.next().captured(1).toLongLong());
    return highest;
}

} // namespace sorvel::proto

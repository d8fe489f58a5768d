#include "SorvelProto/Tasks/TaskFile.h"

#include "SorvelProto/Journal/Trace.h"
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
    markDamaged();
    return std::nullopt;
}

bool TaskFile::markDamaged() {
    const QFileInfo info(path());
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString aside = info.absoluteFilePath() + QStringLiteral(".unreadable-") + stamp;
    // A second damaged file within the same second gets a number of its own.
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = info.absoluteFilePath() + QStringLiteral(".unreadable-") + stamp + QLatin1Char('-') + QString::number(n);
    // QFile::rename never replaces an existing file.
    if (QFile::rename(info.absoluteFilePath(), aside)) {
        m_blocked = false;
        m_asidePath = aside;
        Trace::write(Trace::Kind::failure, m_topic + QStringLiteral("файл %1 не читается, отложил его как %2")
                                                         .arg(info.fileName(), QFileInfo(aside).fileName()));
        return true;
    }
    m_blocked = true;
    Trace::write(Trace::Kind::failure,
                 m_topic + QStringLiteral("файл %1 не читается и не откладывается - не пишу его").arg(info.fileName()));
    return false;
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

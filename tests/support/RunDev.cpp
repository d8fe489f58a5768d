#include "RunDev.h"

#include "BuildTree.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>

namespace sorvel::test {

std::unique_ptr<ChildProcess> runDev(const QString& tree, quint16 port,
                                     const QProcessEnvironment& environment) {
    auto child = std::make_unique<ChildProcess>(sourceDirectory() + QStringLiteral("/scripts/run-dev"),
                                                QStringList{tree, QString::number(port)}, environment);
    child->process().setProcessChannelMode(QProcess::MergedChannels);
    return child;
}

quint16 builtDevPort(const QString& tree) {
    QFile info(tree + QStringLiteral("/share/sorvel/Info.json"));
    if (!info.open(QIODevice::ReadOnly)) return 0;
    static const QRegularExpression built(
        QStringLiteral("\"SorvelAPIBaseURL\": *\"http://127\\.0\\.0\\.1:(\\d+)/"));
    return quint16(built.match(QString::fromUtf8(info.readAll())).captured(1).toUInt());
}

QList<qint64> descendantsNamed(qint64 root, const QString& name) {
    QHash<qint64, qint64> parents;
    QHash<qint64, QString> names;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric) continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 2) continue;
        parents.insert(pid, fields[1].toLongLong());
        names.insert(
            pid, QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid)).section(QLatin1Char('/'), -1));
    }
    QList<qint64> found;
    for (auto it = parents.cbegin(); it != parents.cend(); ++it) {
        qint64 up = it.value();
        while (up > 1 && up != root)
            up = parents.value(up, 0);
        if (up == root && (name.isEmpty() || names.value(it.key()) == name)) found.append(it.key());
    }
    return found;
}

} // namespace sorvel::test

#include "InstallCopy.h"

#include "BuildTree.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

namespace sorvel::test {

namespace {

void copyReplacing(const QString& from, const QString& to) {
    QDir().mkpath(QFileInfo(to).absolutePath());
    QFile::remove(to);
    if (!QFile::copy(from, to))
        throw std::runtime_error("cannot copy " + from.toStdString() + " to " + to.toStdString());
}

} // namespace

QString installCopy(const QString& prefix, const std::optional<QByteArray>& info) {
    const QString binary = prefix + QStringLiteral("/bin/SorvelProto");
    copyReplacing(applicationTree() + QStringLiteral("/bin/SorvelProto"), binary);
    const QString share = applicationTree() + QStringLiteral("/share/sorvel");
    const QString installedShare = prefix + QStringLiteral("/share/sorvel");
    QDirIterator files(share, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        const QString relative = QDir(share).relativeFilePath(file);
        if (relative != QLatin1String("Info.json")) copyReplacing(file, installedShare + u'/' + relative);
    }
    const QString infoPath = installedShare + QStringLiteral("/Info.json");
    QFile::remove(infoPath);
    if (info) {
        QFile file(infoPath);
        if (!file.open(QIODevice::WriteOnly) || file.write(*info) != info->size())
            throw std::runtime_error("cannot write " + infoPath.toStdString());
    }
    return binary;
}

QByteArray infoNaming(const QUrl& serverBase) {
    return QStringLiteral(
               R"({"CFBundleIdentifier": "company.dumo.sorvel", "CFBundleShortVersionString": "1.0",
 "CFBundleVersion": "1", "SorvelAPIBaseURL": "%1"})")
        .arg(serverBase.toString())
        .toUtf8();
}

} // namespace sorvel::test

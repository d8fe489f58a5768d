#include "StoreFile.h"

#include "Journal/Trace.h"
#include "SorvelStorage/AtomicFile.h"
#include "SorvelStorage/JsonCodec.h"
#include "SorvelStorage/SaveSteps.h"
#include "SorvelStorage/SorvelStorage.h"
#include "SorvelStorage/StoreSalvage.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonValue>

namespace sorvel::proto::StoreFile {

QString path(const QString& name) {
    return QDir(storage::SorvelStorage::current().dataDirectory()).filePath(name);
}

std::optional<QByteArray> read(const QString& name, FileBounds::Holds holds) {
    AtomicFile::sweep(path(name));
    FileBounds::Read read = FileBounds::read(path(name), holds);
    switch (read.outcome) {
    case FileBounds::Read::Outcome::read:
        return std::move(read.bytes);
    case FileBounds::Read::Outcome::oversize:
        return QByteArray();
    default:
        return std::nullopt;
    }
}

std::optional<QJsonObject> readObject(const QString& name, FileBounds::Holds holds, bool& damaged) {
    damaged = false;
    AtomicFile::sweep(path(name));
    const FileBounds::Read read = FileBounds::read(path(name), holds);
    if (read.outcome == FileBounds::Read::Outcome::missing) return std::nullopt;
    const std::optional<QJsonValue> document = read.isRead() ? json::tryParseQt(read.bytes) : std::nullopt;
    if (!document || !document->isObject()) {
        damaged = true;
        return std::nullopt;
    }
    return document->toObject();
}

bool setAside(const QString& name, const QString& topic) {
    const QFileInfo info(path(name));
    const QString stem = info.completeBaseName() + QStringLiteral(".broken-") +
                         QString::number(QDateTime::currentSecsSinceEpoch());
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    // A second broken file within the same second gets a number of its own.
    QString aside = stem + suffix;
    for (int n = 2; QFileInfo::exists(info.absolutePath() + QLatin1Char('/') + aside); ++n)
        aside = stem + QLatin1Char('-') + QString::number(n) + suffix;
    if (QFile::rename(info.absoluteFilePath(), info.absolutePath() + QLatin1Char('/') + aside)) {
        Trace::write(Trace::Kind::failure,
                     topic + QStringLiteral("файл %1 не читается, отложил его как %2").arg(info.fileName(), aside));
        return true;
    }
    Trace::write(Trace::Kind::failure, topic + QStringLiteral("файл %1 не читается и не откладывается - не пишу его")
                                                   .arg(info.fileName()));
    return false;
}

bool keepDamaged(const QString& name, const QString& topic, StoreDamage::Damage damage) {
    const QString file = QFileInfo(path(name)).fileName();
    const std::optional<QString> copy = StoreSalvage::keepAside(path(name));
    if (!copy) {
        Trace::write(Trace::Kind::failure,
                     topic + QStringLiteral("файл %1 не читается и не откладывается - не пишу его").arg(file));
        return false;
    }
    Trace::write(Trace::Kind::failure, topic + QStringLiteral("файл %1 не читается, отложил его как %2 - перенёс %3, "
                                                              "не прочиталось %4")
                                                   .arg(file, QFileInfo(*copy).fileName(), damage.kept)
                                                   .arg(damage.lost));
    SaveSteps::reached("store salvage: damaged file kept aside");
    damage.copy = *copy;
    // Its mark lies beside the copy before what was kept is written over the damaged file.
    StoreDamage::tell(damage);
    SaveSteps::reached("store salvage: told");
    return true;
}

bool write(const QString& name, const QByteArray& bytes) {
    try {
        AtomicFile::write(path(name), bytes);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void remove(const QString& name) {
    QFile::remove(path(name));
}

} // namespace sorvel::proto::StoreFile

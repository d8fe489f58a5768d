#pragma once

#include "PackageWriter.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace sorvel::test {

// An Ed25519 key pair made for one test.
struct ThrowawayKey {
    QByteArray privatePem;
    QByteArray publicRaw;

    static ThrowawayKey make();
};

// A small install tree of the given build: an executable with an x86-64 ELF header, the worker
// and Info.json.
QList<package::PayloadEntry> sampleTree(qint64 build, const QString& version = QStringLiteral("1.4.0"),
                                        const QString& identifier = QStringLiteral("company.dumo.sorvel"),
                                        std::optional<QString> minimumSystem = std::nullopt, int machine = 62);
// Writes SORVEL-<build>.sorvelpkg into the folder and returns its path.
QString writeSamplePackage(const QString& folder, const ThrowawayKey& key, qint64 build,
                           const QString& version = QStringLiteral("1.4.0"));

} // namespace sorvel::test

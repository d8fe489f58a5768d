#include "UpdateFixtures.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace sorvel::test {

ThrowawayKey ThrowawayKey::make() {
    auto [privatePem, publicRaw] = package::makeKey();
    return {privatePem, publicRaw};
}

QList<package::PayloadEntry> sampleTree(qint64 build, const QString& version, const QString& identifier,
                                        std::optional<QString> minimumSystem, int machine) {
    using package::PayloadEntry;
    // e_ident, e_type (executable), e_machine: enough for the machine to be read.
    QByteArray elf("\x7f" "ELF\x02\x01\x01", 7);
    elf.append(QByteArray(9, '\0'));
    elf.append(char(2)).append(char(0)).append(char(machine & 0xff)).append(char(machine >> 8));
    elf.append(QByteArray(44, '\0'));
    QJsonObject info{{QStringLiteral("CFBundleIdentifier"), identifier},
                     {QStringLiteral("CFBundleShortVersionString"), version},
                     {QStringLiteral("CFBundleVersion"), QString::number(build)},
                     {QStringLiteral("SorvelReleaseChannel"), QStringLiteral("stable")}};
    if (minimumSystem) info.insert(QStringLiteral("SorvelMinimumSystem"), *minimumSystem);
    return {
        {QStringLiteral("SORVEL/"), PayloadEntry::Kind::directory, {}, 0755},
        {QStringLiteral("SORVEL/bin/SorvelProto"), PayloadEntry::Kind::file, elf, 0755},
        {QStringLiteral("SORVEL/libexec/sorvel/SorvelTranscriptionWorker"), PayloadEntry::Kind::file, elf, 0755},
        {QStringLiteral("SORVEL/share/sorvel/Info.json"), PayloadEntry::Kind::file, QJsonDocument(info).toJson(), 0644},
        {QStringLiteral("SORVEL/share/sorvel/Sounds/tw_key1.caf"), PayloadEntry::Kind::file, QByteArray(3000, 'k'), 0644},
    };
}

QString writeSamplePackage(const QString& folder, const ThrowawayKey& key, qint64 build, const QString& version) {
    const QString path = folder + QStringLiteral("/SORVEL-%1.sorvelpkg").arg(build);
    package::packEntries(sampleTree(build, version), key.privatePem, path, 0);
    return path;
}

} // namespace sorvel::test

#include "UpdateFixtures.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <stdexcept>

namespace sorvel::test {

ThrowawayKey ThrowawayKey::make() {
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr),
                                                                        &EVP_PKEY_CTX_free);
    EVP_PKEY* made = nullptr;
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1 || EVP_PKEY_keygen(context.get(), &made) != 1)
        throw std::runtime_error("no Ed25519 key");
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(made, &EVP_PKEY_free);
    ThrowawayKey pair;
    pair.publicRaw.resize(32);
    size_t length = 32;
    EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(pair.publicRaw.data()), &length);
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    pair.privatePem = QByteArray(data, int(size));
    return pair;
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

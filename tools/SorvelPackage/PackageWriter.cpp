#include "PackageWriter.h"

#include "Updates/UpdateStatement.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <archive.h>
#include <archive_entry.h>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvel::package {
namespace {

const QString root = QStringLiteral("SORVEL/");
const QString infoPath = QStringLiteral("SORVEL/share/sorvel/Info.json");

[[noreturn]] void failWith(const QString& text) {
    throw std::runtime_error(text.toStdString());
}

struct WriterFree {
    void operator()(archive* writer) const { archive_write_free(writer); }
};
using Writer = std::unique_ptr<archive, WriterFree>;
struct EntryFree {
    void operator()(archive_entry* entry) const { archive_entry_free(entry); }
};

void check(archive* writer, int result, const QString& what) {
    if (result < ARCHIVE_WARN) failWith(what + QStringLiteral(": ") + QString::fromUtf8(archive_error_string(writer)));
}

QByteArray sha256Hex(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

QByteArray fileSha256Hex(const QString& path) {
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file)) failWith(QStringLiteral("cannot read ") + path);
    return hash.result().toHex();
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) failWith(QStringLiteral("cannot read ") + path);
    return file.readAll();
}

void addFolder(QList<PayloadEntry>& entries, const QString& tree, const QString& relative) {
    const QString base = tree + u'/' + relative;
    if (!QFileInfo(base).isDir()) return;
    QDirIterator walk(base, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString path = walk.next();
        const QString inside = QDir(tree).relativeFilePath(path);
        if (!proto::UpdateManifest::listed(inside)) continue;
        const QFileInfo info(path);
        PayloadEntry entry{root + inside};
        if (info.isSymLink()) {
            entry.kind = PayloadEntry::Kind::symlink;
            QByteArray target(4096, '\0');
            const ssize_t length = ::readlink(QFile::encodeName(path).constData(), target.data(), size_t(target.size()));
            if (length < 0) failWith(QStringLiteral("cannot read the link ") + path);
            entry.link = QFile::decodeName(target.left(length));
            entry.mode = 0777;
        } else if (info.isDir()) {
            entry.kind = PayloadEntry::Kind::directory;
            entry.mode = 0755;
        } else if (info.isFile()) {
            entry.data = readFile(path);
            entry.mode = info.isExecutable() ? 0755 : 0644;
        } else {
            continue;
        }
        entries.append(entry);
    }
}

} // namespace

QList<PayloadEntry> treeEntries(const QString& tree) {
    const QString binary = tree + QStringLiteral("/bin/SorvelProto");
    if (!QFileInfo(binary).isFile()) failWith(QStringLiteral("no bin/SorvelProto in ") + tree);
    QList<PayloadEntry> entries{{QStringLiteral("SORVEL/bin/SorvelProto"), PayloadEntry::Kind::file, readFile(binary), 0755}};
    addFolder(entries, tree, QStringLiteral("libexec/sorvel"));
    addFolder(entries, tree, QStringLiteral("share/sorvel"));
    return entries;
}

QByteArray manifestFor(const QList<PayloadEntry>& entries) {
    QList<proto::UpdateManifestEntry> listed;
    for (const PayloadEntry& entry : entries) {
        if (!entry.path.startsWith(root)) continue;
        const QString inside = entry.path.mid(root.size());
        if (!proto::UpdateManifest::listed(inside)) continue;
        if (entry.kind == PayloadEntry::Kind::file)
            listed.append({inside, quint32(S_IFREG | (entry.mode & 07777)), sha256Hex(entry.data)});
        else if (entry.kind == PayloadEntry::Kind::symlink)
            listed.append({inside, quint32(S_IFLNK | 0777), sha256Hex(entry.link.toUtf8())});
    }
    return proto::UpdateManifest::compose(listed);
}

void setBuild(QList<PayloadEntry>& entries, qint64 build) {
    for (PayloadEntry& entry : entries) {
        if (entry.path != infoPath) continue;
        QJsonObject info = QJsonDocument::fromJson(entry.data).object();
        info.insert(QStringLiteral("CFBundleVersion"), QString::number(build));
        entry.data = QJsonDocument(info).toJson();
        return;
    }
    failWith(QStringLiteral("no share/sorvel/Info.json"));
}

std::pair<QString, qint64> identity(const QList<PayloadEntry>& entries) {
    for (const PayloadEntry& entry : entries) {
        if (entry.path != infoPath) continue;
        const QJsonObject info = QJsonDocument::fromJson(entry.data).object();
        return {info.value(QStringLiteral("CFBundleIdentifier")).toString(),
                info.value(QStringLiteral("CFBundleVersion")).toString().toLongLong()};
    }
    failWith(QStringLiteral("no share/sorvel/Info.json"));
}

std::pair<QByteArray, QByteArray> makeKey() {
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr),
                                                                        &EVP_PKEY_CTX_free);
    EVP_PKEY* made = nullptr;
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1 || EVP_PKEY_keygen(context.get(), &made) != 1)
        failWith(QStringLiteral("no Ed25519 key"));
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(made, &EVP_PKEY_free);
    QByteArray publicRaw(32, '\0');
    size_t length = 32;
    EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(publicRaw.data()), &length);
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        failWith(QStringLiteral("cannot write the key"));
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return {QByteArray(data, int(size)), publicRaw};
}

void writePayload(const QString& path, const QList<PayloadEntry>& entries, int compressionLevel) {
    Writer writer(archive_write_new());
    check(writer.get(), archive_write_add_filter_xz(writer.get()), QStringLiteral("xz"));
    check(writer.get(), archive_write_set_format_pax_restricted(writer.get()), QStringLiteral("tar"));
    const QByteArray level = "xz:compression-level=" + QByteArray::number(compressionLevel);
    check(writer.get(), archive_write_set_options(writer.get(), level.constData()), QStringLiteral("options"));
    check(writer.get(), archive_write_open_filename(writer.get(), QFile::encodeName(path).constData()), path);
    for (const PayloadEntry& item : entries) {
        std::unique_ptr<archive_entry, EntryFree> entry(archive_entry_new());
        archive_entry_set_pathname(entry.get(), QFile::encodeName(item.path).constData());
        archive_entry_set_perm(entry.get(), item.mode);
        archive_entry_set_mtime(entry.get(), 0, 0);
        switch (item.kind) {
        case PayloadEntry::Kind::file:
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            archive_entry_set_size(entry.get(), item.data.size());
            break;
        case PayloadEntry::Kind::directory:
            archive_entry_set_filetype(entry.get(), AE_IFDIR);
            break;
        case PayloadEntry::Kind::symlink:
            archive_entry_set_filetype(entry.get(), AE_IFLNK);
            archive_entry_set_symlink(entry.get(), QFile::encodeName(item.link).constData());
            break;
        case PayloadEntry::Kind::hardlink:
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            archive_entry_set_hardlink(entry.get(), QFile::encodeName(item.link).constData());
            archive_entry_set_size(entry.get(), 0);
            break;
        case PayloadEntry::Kind::fifo:
            archive_entry_set_filetype(entry.get(), AE_IFIFO);
            break;
        }
        check(writer.get(), archive_write_header(writer.get(), entry.get()), item.path);
        if (item.kind == PayloadEntry::Kind::file && !item.data.isEmpty() &&
            archive_write_data(writer.get(), item.data.constData(), size_t(item.data.size())) != item.data.size())
            failWith(QStringLiteral("cannot write ") + item.path);
    }
    check(writer.get(), archive_write_close(writer.get()), path);
}

QByteArray statement(const QByteArray& privateKeyPem, const QString& identifier, qint64 build,
                     const QByteArray& payloadSha256Hex, const QByteArray& manifestSha256Hex) {
    const QByteArray text = "sorvel-update-v1\nidentifier " + identifier.toUtf8() + "\nbuild " + QByteArray::number(build) +
                            "\npayload-sha256 " + payloadSha256Hex + "\nmanifest-sha256 " + manifestSha256Hex + '\n';
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(privateKeyPem.constData(), int(privateKeyPem.size())), &BIO_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr),
                                                            &EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) failWith(QStringLiteral("the key is not an Ed25519 private key"));
    unsigned char signature[64];
    size_t length = sizeof signature;
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(context.get(), signature, &length, reinterpret_cast<const unsigned char*>(text.constData()),
                       size_t(text.size())) != 1)
        failWith(QStringLiteral("signing failed"));
    return text + QByteArray(reinterpret_cast<const char*>(signature), qsizetype(length)).toBase64() + '\n';
}

void writePackage(const QString& out, const QByteArray& statementText, const QString& payloadPath) {
    Writer writer(archive_write_new());
    check(writer.get(), archive_write_set_format_pax_restricted(writer.get()), QStringLiteral("tar"));
    check(writer.get(), archive_write_open_filename(writer.get(), QFile::encodeName(out).constData()), out);
    const auto member = [&](const char* name, qint64 size) {
        std::unique_ptr<archive_entry, EntryFree> entry(archive_entry_new());
        archive_entry_set_pathname(entry.get(), name);
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), 0644);
        archive_entry_set_size(entry.get(), size);
        check(writer.get(), archive_write_header(writer.get(), entry.get()), QString::fromLatin1(name));
    };
    member("payload.sig", statementText.size());
    if (archive_write_data(writer.get(), statementText.constData(), size_t(statementText.size())) != statementText.size())
        failWith(QStringLiteral("cannot write the statement"));
    QFile payload(payloadPath);
    if (!payload.open(QIODevice::ReadOnly)) failWith(QStringLiteral("cannot read ") + payloadPath);
    member("payload.tar.xz", payload.size());
    while (!payload.atEnd()) {
        const QByteArray chunk = payload.read(1 << 20);
        if (archive_write_data(writer.get(), chunk.constData(), size_t(chunk.size())) != chunk.size())
            failWith(QStringLiteral("cannot write the payload"));
    }
    check(writer.get(), archive_write_close(writer.get()), out);
}

qint64 packEntries(QList<PayloadEntry> entries, const QByteArray& privateKeyPem, const QString& out, int compressionLevel) {
    const QString listPath = root + proto::UpdateManifest::listPath;
    const auto hasList = std::any_of(entries.begin(), entries.end(), [&](const PayloadEntry& e) { return e.path == listPath; });
    if (!hasList) entries.append({listPath, PayloadEntry::Kind::file, manifestFor(entries), 0644});
    QByteArray manifest;
    for (const PayloadEntry& entry : entries)
        if (entry.path == listPath) manifest = entry.data;
    const auto [identifier, build] = identity(entries);
    const QString payloadPath = out + QStringLiteral(".payload");
    struct Remove {
        QString path;
        ~Remove() { QFile::remove(path); }
    } remove{payloadPath};
    writePayload(payloadPath, entries, compressionLevel);
    writePackage(out, statement(privateKeyPem, identifier, build, fileSha256Hex(payloadPath), sha256Hex(manifest)), payloadPath);
    return build;
}

qint64 pack(const QString& tree, const QString& keyFile, const QString& out, const PackOptions& options) {
    QList<PayloadEntry> entries = treeEntries(tree);
    if (options.build) setBuild(entries, *options.build);
    return packEntries(std::move(entries), readFile(keyFile), out, options.compressionLevel);
}

} // namespace sorvel::package

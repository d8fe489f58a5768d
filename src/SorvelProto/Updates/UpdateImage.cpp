#include "Updates/UpdateImage.h"

#include "SorvelStorage/AppInfo.h"
#include "SorvelStorage/Async/OffThread.h"
#include "UpdateBuildSettings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QUuid>
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <gnu/libc-version.h>
#include <linux/openat2.h>
#include <memory>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace sorvel::proto {
namespace {

const QString statementMember = QStringLiteral("payload.sig");
const QString payloadMember = QStringLiteral("payload.tar.xz");
const QString treeName = QStringLiteral("SORVEL");

struct ReaderFree {
    void operator()(archive* reader) const { archive_read_free(reader); }
};
using Reader = std::unique_ptr<archive, ReaderFree>;

struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// The outer tar, read in order: the statement first, then the payload, then nothing.
class Package {
public:
    explicit Package(const QString& image) {
        QFile probe(image);
        if (!QFileInfo(image).isFile() || !probe.open(QIODevice::ReadOnly)) throw UpdateFailure::verification();
        m_reader.reset(archive_read_new());
        archive_read_support_format_tar(m_reader.get());
        // Readable, but not a tar: not one of our packages.
        if (archive_read_open_filename(m_reader.get(), QFile::encodeName(image).constData(), 1 << 16) != ARCHIVE_OK)
            throw UpdateFailure::signature();
    }

    // The next member, which must be a regular file of that name and at most maxSize bytes.
    void expect(const QString& name, qint64 maxSize) {
        archive_entry* entry = nullptr;
        if (archive_read_next_header(m_reader.get(), &entry) != ARCHIVE_OK) throw UpdateFailure::signature();
        const char* path = archive_entry_pathname(entry);
        if (!path || QFile::decodeName(path) != name || archive_entry_filetype(entry) != AE_IFREG ||
            archive_entry_hardlink(entry) || (maxSize >= 0 && archive_entry_size(entry) > maxSize))
            throw UpdateFailure::signature();
    }

    QByteArray readAll(qint64 maxSize) {
        QByteArray bytes;
        char buffer[4096];
        la_ssize_t count = 0;
        while ((count = archive_read_data(m_reader.get(), buffer, sizeof buffer)) > 0) {
            bytes.append(buffer, count);
            if (bytes.size() > maxSize) throw UpdateFailure::signature();
        }
        if (count < 0) throw UpdateFailure::signature();
        return bytes;
    }

    void expectEnd() {
        archive_entry* entry = nullptr;
        if (archive_read_next_header(m_reader.get(), &entry) != ARCHIVE_EOF) throw UpdateFailure::signature();
    }

    archive* reader() { return m_reader.get(); }

private:
    Reader m_reader;
};

UpdateStatement readStatement(Package& package, const QByteArray& publicKey) {
    package.expect(statementMember, UpdateStatement::maxSize);
    const std::optional<UpdateStatement> statement = UpdateStatement::parse(package.readAll(UpdateStatement::maxSize));
    if (!statement) throw UpdateFailure::signature();
    switch (statement->verify(publicKey)) {
    case UpdateStatement::Verdict::valid:
        return *statement;
    case UpdateStatement::Verdict::invalid:
        throw UpdateFailure::signature();
    case UpdateStatement::Verdict::unverifiable:
        throw UpdateFailure::verification();
    }
    throw UpdateFailure::verification();
}

// Feeds the payload member to the inner reader, hashing every byte on the way.
struct PayloadSource {
    archive* outer;
    QCryptographicHash hash{QCryptographicHash::Sha256};
    bool failed = false;

    static la_ssize_t read(archive*, void* data, const void** buffer) {
        auto* source = static_cast<PayloadSource*>(data);
        size_t size = 0;
        la_int64_t offset = 0;
        const int result = archive_read_data_block(source->outer, buffer, &size, &offset);
        if (result == ARCHIVE_EOF) return 0;
        if (result != ARCHIVE_OK) {
            source->failed = true;
            return -1;
        }
        source->hash.addData(QByteArrayView(static_cast<const char*>(*buffer), qsizetype(size)));
        return la_ssize_t(size);
    }

    // What the inner reader left unread still counts.
    void drain() {
        const void* buffer = nullptr;
        while (!failed && read(nullptr, this, &buffer) > 0) {
        }
    }
};

bool hasControl(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return true;
    return false;
}

// The entry's path below "SORVEL/", or none when it lies elsewhere or is not a plain path.
std::optional<QString> treePath(const QString& name) {
    if (name == treeName || name == treeName + u'/') return QString();
    if (!name.startsWith(treeName + u'/') || hasControl(name)) return std::nullopt;
    QString relative = name.mid(treeName.size() + 1);
    if (relative.endsWith(u'/')) relative.chop(1);
    for (const QString& part : relative.split(u'/'))
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")) return std::nullopt;
    return relative;
}

// A link's target resolved from the link's folder without leaving the tree.
bool staysInside(const QString& link, const QString& target) {
    if (target.isEmpty() || target.startsWith(u'/') || hasControl(target)) return false;
    QStringList parts = link.split(u'/');
    parts.removeLast();
    for (const QString& part : target.split(u'/')) {
        if (part.isEmpty() || part == QLatin1String(".")) continue;
        if (part == QLatin1String("..")) {
            if (parts.isEmpty()) return false;
            parts.removeLast();
        } else {
            parts.append(part);
        }
    }
    return true;
}

// A link's target followed component by component from the link's folder: false when it steps
// through another link of the tree on its way (the kernel would resolve that one first, so the
// text alone says nothing about where the path ends) or leaves the tree. The last component may
// be a link; that link is judged on its own.
bool resolvesWithoutLinks(const QString& link, const QString& target, const QHash<QString, QString>& links) {
    QStringList parts = link.split(u'/');
    parts.removeLast();
    const QStringList steps = target.split(u'/', Qt::SkipEmptyParts);
    for (qsizetype index = 0; index < steps.size(); ++index) {
        const QString& step = steps[index];
        if (step == QLatin1String(".")) continue;
        if (step == QLatin1String("..")) {
            if (parts.isEmpty()) return false;
            parts.removeLast();
            continue;
        }
        parts.append(step);
        if (index + 1 < steps.size() && links.contains(parts.join(u'/'))) return false;
    }
    return true;
}

// What the kernel makes of the link, from the tree's root: false when it leaves the tree or loops.
// A target that is missing lies inside by the walk above; so does every link where the kernel (or
// a sandbox) will not answer openat2.
bool kernelKeepsInside(int root, const QString& link) {
#ifdef SYS_openat2
    open_how how{};
    how.flags = O_PATH | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const QByteArray path = QFile::encodeName(link);
    const long fd = ::syscall(SYS_openat2, root, path.constData(), &how, sizeof how);
    if (fd >= 0) {
        ::close(int(fd));
        return true;
    }
    return errno == ENOENT || errno == ENOTDIR || errno == ENOSYS || errno == EPERM;
#else
    (void)root;
    (void)link;
    return true;
#endif
}

class Unpacker {
public:
    Unpacker(QString root, UpdateImage::Limits limits)
        : m_root(std::move(root))
        , m_limits(limits) {}

    void entry(archive* reader, archive_entry* entry) {
        if (m_limits.cancel && m_limits.cancel->load()) throw UpdateFailure::storage();
        if (++m_entries > m_limits.entries) throw UpdateFailure::unpack();
        const char* rawName = archive_entry_pathname(entry);
        if (!rawName) throw UpdateFailure::unpack();
        const std::optional<QString> path = treePath(QFile::decodeName(rawName));
        if (!path || archive_entry_hardlink(entry)) throw UpdateFailure::unpack();
        const mode_t mode = archive_entry_mode(entry);
        if (mode & (S_ISUID | S_ISGID | S_ISVTX)) throw UpdateFailure::unpack();
        for (qsizetype slash = path->indexOf(u'/'); slash >= 0; slash = path->indexOf(u'/', slash + 1))
            if (m_links.contains(path->left(slash))) throw UpdateFailure::unpack();
        if (m_links.contains(*path)) throw UpdateFailure::unpack();
        const QString target = path->isEmpty() ? m_root : m_root + u'/' + *path;
        switch (archive_entry_filetype(entry)) {
        case AE_IFDIR:
            if (!QDir().mkpath(target)) throw UpdateFailure::storage();
            break;
        case AE_IFREG:
            file(reader, entry, *path, target, mode);
            break;
        case AE_IFLNK: {
            const char* linkTarget = archive_entry_symlink(entry);
            if (!linkTarget || path->isEmpty() || !staysInside(*path, QFile::decodeName(linkTarget)))
                throw UpdateFailure::unpack();
            parent(target);
            if (::symlink(linkTarget, QFile::encodeName(target).constData()) != 0) throw UpdateFailure::unpack();
            m_links.insert(*path, QFile::decodeName(linkTarget));
            break;
        }
        default:
            throw UpdateFailure::unpack();
        }
    }

    // Once every entry is out: each link is judged again with all the others in place, since a
    // link unpacked later may change where an earlier one leads.
    void checkLinks() const {
        if (m_links.isEmpty()) return;
        Descriptor root;
        root.fd = ::open(QFile::encodeName(m_root).constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (root.fd < 0) throw UpdateFailure::storage();
        for (auto link = m_links.cbegin(); link != m_links.cend(); ++link)
            if (!resolvesWithoutLinks(link.key(), link.value(), m_links) || !kernelKeepsInside(root.fd, link.key()))
                throw UpdateFailure::unpack();
    }

private:
    void parent(const QString& target) {
        if (!QDir().mkpath(QFileInfo(target).path())) throw UpdateFailure::storage();
    }

    void file(archive* reader, archive_entry* entry, const QString& path, const QString& target, mode_t mode) {
        if (path.isEmpty()) throw UpdateFailure::unpack();
        // A program or file of the installed tree that its group or anyone may rewrite would let
        // another account change what this one runs next.
        if (mode & (S_IWGRP | S_IWOTH)) throw UpdateFailure::unpack();
        if (archive_entry_size_is_set(entry)) account(archive_entry_size(entry), 0);
        parent(target);
        Descriptor out;
        out.fd = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (out.fd < 0) throw errno == EEXIST || errno == ELOOP ? UpdateFailure::unpack() : UpdateFailure::storage();
        char buffer[1 << 16];
        la_ssize_t count = 0;
        while ((count = archive_read_data(reader, buffer, sizeof buffer)) > 0) {
            account(0, count);
            for (la_ssize_t done = 0; done < count;) {
                const ssize_t written = ::write(out.fd, buffer + done, size_t(count - done));
                if (written < 0) {
                    if (errno == EINTR) continue;
                    throw UpdateFailure::storage();
                }
                done += written;
            }
        }
        if (count < 0) throw UpdateFailure::unpack();
        // Exactly the recorded mode, whatever the umask.
        if (::fchmod(out.fd, mode & 0777) != 0) throw UpdateFailure::storage();
    }

    // Declared sizes count when the header is read, actual bytes as they arrive.
    void account(qint64 declared, qint64 arrived) {
        if (declared > m_limits.bytes - m_declared) throw UpdateFailure::unpack();
        m_declared += declared;
        m_arrived += arrived;
        if (m_arrived > m_limits.bytes) throw UpdateFailure::unpack();
    }

    QString m_root;
    UpdateImage::Limits m_limits;
    qint64 m_entries = 0;
    qint64 m_declared = 0;
    qint64 m_arrived = 0;
    // Each link unpacked, by its path in the tree, with its target.
    QHash<QString, QString> m_links;
};

void unpackPayload(Package& package, const UpdateStatement& statement, const QString& root, UpdateImage::Limits limits) {
    package.expect(payloadMember, -1);
    PayloadSource source{package.reader()};
    Reader inner(archive_read_new());
    archive_read_support_filter_xz(inner.get());
    archive_read_support_format_tar(inner.get());
    if (archive_read_open(inner.get(), &source, nullptr, &PayloadSource::read, nullptr) != ARCHIVE_OK)
        throw UpdateFailure::unpack();
    Unpacker unpacker(root, limits);
    archive_entry* entry = nullptr;
    int result = ARCHIVE_OK;
    while ((result = archive_read_next_header(inner.get(), &entry)) == ARCHIVE_OK) unpacker.entry(inner.get(), entry);
    if (result != ARCHIVE_EOF) throw UpdateFailure::unpack();
    unpacker.checkLinks();
    source.drain();
    // The package changed after its check, or the payload was cut short.
    if (source.failed || source.hash.result().toHex() != statement.payloadSha256) throw UpdateFailure::signature();
    package.expectEnd();
}

template <typename Work>
auto offMainThread(Work work) -> QCoro::Task<decltype(work())> {
    return async::offThread(std::move(work));
}

std::optional<qint64> strictDecimal(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
    if (!pattern.match(text).hasMatch()) return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

std::optional<qint64> elfMachine(const QString& path) {
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray head = file.read(20);
    if (head.size() < 20 || !head.startsWith("\x7f" "ELF")) return std::nullopt;
    const auto byte = [&](int index) { return quint16(quint8(head[index])); };
    if (head[5] == 1) return qint64(byte(18) | (byte(19) << 8));
    if (head[5] == 2) return qint64((byte(18) << 8) | byte(19));
    return std::nullopt;
}

std::array<qint64, 3> versionTriple(const QString& text) {
    std::array<qint64, 3> triple{0, 0, 0};
    const QStringList pieces = text.split(u'.', Qt::SkipEmptyParts);
    for (int index = 0; index < 3 && index < pieces.size(); ++index) {
        bool ok = false;
        const qint64 value = pieces[index].toLongLong(&ok, 10);
        triple[size_t(index)] = ok ? value : 0;
    }
    return triple;
}

} // namespace

QByteArray UpdateImage::builtInKey() {
    const QByteArray key = QByteArray::fromHex(QByteArrayLiteral(SORVEL_UPDATE_PUBLIC_KEY));
    return key.size() == 32 ? key : QByteArray();
}

UpdateStatement UpdateImage::verifyImageNow(const QString& image, const QByteArray& publicKey) {
    Package package(image);
    const UpdateStatement statement = readStatement(package, publicKey);
    package.expect(payloadMember, -1);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const void* buffer = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    int result = ARCHIVE_OK;
    while ((result = archive_read_data_block(package.reader(), &buffer, &size, &offset)) == ARCHIVE_OK)
        hash.addData(QByteArrayView(static_cast<const char*>(buffer), qsizetype(size)));
    if (result != ARCHIVE_EOF || hash.result().toHex() != statement.payloadSha256) throw UpdateFailure::signature();
    package.expectEnd();
    return statement;
}

QCoro::Task<> UpdateImage::verifyImage(QString image, QByteArray publicKey) {
    auto checking = offMainThread([image, publicKey] { return verifyImageNow(image, publicKey); });
    co_await std::move(checking);
}

QString UpdateImage::unpackNow(const QString& image, const QByteArray& publicKey, const QString& folder, Limits limits) {
    const UpdateStatement statement = verifyImageNow(image, publicKey);
    if (QFileInfo::exists(folder) || !QDir().mkpath(folder)) throw UpdateFailure::storage();
    const QString tree = folder + u'/' + treeName;
    try {
        Package package(image);
        if (readStatement(package, publicKey).signedText != statement.signedText) throw UpdateFailure::signature();
        unpackPayload(package, statement, tree, limits);
        if (!QFileInfo(tree).isDir()) throw UpdateFailure::unpack();
        QFile copy(tree + u'/' + UpdateManifest::statementPath);
        if (!QDir().mkpath(QFileInfo(copy).path()) || !copy.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            throw UpdateFailure::signature();
        const QByteArray text = statement.signedText + statement.signature.toBase64() + '\n';
        if (copy.write(text) != text.size() || !copy.flush()) throw UpdateFailure::storage();
        copy.close();
        checkTree(tree, publicKey);
    } catch (...) {
        QDir(folder).removeRecursively();
        throw;
    }
    return tree;
}

UpdateStatement UpdateImage::checkTree(const QString& tree, const QByteArray& publicKey) {
    QFile statementFile(tree + u'/' + UpdateManifest::statementPath);
    if (!statementFile.open(QIODevice::ReadOnly)) throw UpdateFailure::signature();
    const std::optional<UpdateStatement> statement = UpdateStatement::parse(statementFile.read(UpdateStatement::maxSize + 1));
    if (!statement) throw UpdateFailure::signature();
    if (const auto verdict = statement->verify(publicKey); verdict != UpdateStatement::Verdict::valid)
        throw verdict == UpdateStatement::Verdict::invalid ? UpdateFailure::signature() : UpdateFailure::verification();
    QFile listFile(tree + u'/' + UpdateManifest::listPath);
    if (!listFile.open(QIODevice::ReadOnly)) throw UpdateFailure::signature();
    const QByteArray list = listFile.readAll();
    if (QCryptographicHash::hash(list, QCryptographicHash::Sha256).toHex() != statement->manifestSha256)
        throw UpdateFailure::signature();
    const auto listed = UpdateManifest::parse(list);
    const auto present = UpdateManifest::scan(tree);
    if (!listed || !present || *listed != *present) throw UpdateFailure::signature();
    return *statement;
}

UpdateInspected UpdateImage::read(const QString& tree) {
    const std::optional<QVariantMap> info = AppInfo::readDictionary(tree + QStringLiteral("/share/sorvel/Info.json"));
    if (!info) throw UpdateFailure::unpack();
    const auto text = [&](const char* key) -> QString {
        const QVariant value = info->value(QString::fromLatin1(key));
        if (value.typeId() != QMetaType::QString) throw UpdateFailure::unpack();
        return value.toString();
    };
    UpdateInspected inspected;
    inspected.identifier = text("CFBundleIdentifier");
    inspected.version = text("CFBundleShortVersionString");
    const std::optional<qint64> build = strictDecimal(text("CFBundleVersion"));
    if (!build) throw UpdateFailure::unpack();
    inspected.build = *build;
    const std::optional<qint64> architecture = elfMachine(tree + QStringLiteral("/bin/SorvelProto"));
    if (!architecture) throw UpdateFailure::unpack();
    inspected.architectures = {*architecture};
    if (const QVariant minimum = info->value(QStringLiteral("SorvelMinimumSystem")); minimum.typeId() == QMetaType::QString)
        inspected.minimumSystem = minimum.toString();
    return inspected;
}

UpdateInspected UpdateImage::inspectNow(const QString& image, const QByteArray& publicKey, Limits limits) {
    const QString folder = QFileInfo(image).absolutePath() + QStringLiteral("/.sorvel-inspect-") +
                           QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString tree = unpackNow(image, publicKey, folder, limits);
    struct Remove {
        QString folder;
        ~Remove() { QDir(folder).removeRecursively(); }
    } remove{folder};
    // Verified while unpacking; only its names are read here.
    QFile statementFile(tree + u'/' + UpdateManifest::statementPath);
    const std::optional<UpdateStatement> statement =
        statementFile.open(QIODevice::ReadOnly) ? UpdateStatement::parse(statementFile.readAll()) : std::nullopt;
    if (!statement) throw UpdateFailure::signature();
    const UpdateInspected inspected = read(tree);
    // The statement vouches for the tree it names.
    if (inspected.identifier != statement->identifier || inspected.build != statement->build) throw UpdateFailure::signature();
    return inspected;
}

QCoro::Task<UpdateInspected> UpdateImage::inspect(QString image, QByteArray publicKey, Limits limits) {
    auto inspecting = offMainThread([image, publicKey, limits] { return inspectNow(image, publicKey, limits); });
    UpdateInspected inspected = co_await std::move(inspecting);
    co_return inspected;
}

bool UpdateImage::satisfies(const QString& systemVersion, const QString& minimum) {
    return versionTriple(systemVersion) >= versionTriple(minimum);
}

QString UpdateImage::systemVersion() {
    return QString::fromLatin1(gnu_get_libc_version());
}

} // namespace sorvel::proto

/*
 * Reads a signed update statement, checks its Ed25519 signature, and reads, writes or gathers the
 * list of files in a tree. Parsing a statement proves only its form: verify() must then be asked
 * about the signature, over the exact bytes parse() kept. The list has one order and one spelling
 * throughout, so a parsed list and one scanned from disk can be compared entry by entry.
 */
#include "Updates/UpdateStatement.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <memory>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvel::proto {
namespace {

const QByteArray header = "sorvel-update-v1";
const QByteArray manifestHeader = "sorvel-manifest-v1";

// Lower case only, as toHex() writes it, so equal digests are equal bytes. Callers pass parts of
// lines already split at the newline, so "$" can match only at the real end.
bool isHexDigest(const QByteArray& text) {
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{64}$"));
    return pattern.match(QString::fromLatin1(text)).hasMatch();
}

// A path inside the tree: relative, no empty, "." or ".." component, no control characters.
bool isTreePath(const QString& path) {
    if (path.isEmpty() || path.startsWith(u'/')) return false;
    for (const QChar c : path)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return false;
    // split() keeps empty parts, so "share//x" and "share/" both fail on the empty one.
    for (const QString& part : path.split(u'/'))
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")) return false;
    return true;
}

std::optional<QByteArray> fileDigest(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Reads through the device in pieces, so a large file is not held in memory whole; false means
    // the reading failed.
    if (!hash.addData(&file)) return std::nullopt;
    return hash.result().toHex();
}

} // namespace

// Accepts one layout: the header, four named fields in fixed order and the Base64 signature, each
// on its own line. Any departure gives nothing, never a partly filled statement.
std::optional<UpdateStatement> UpdateStatement::parse(const QByteArray& bytes) {
    if (bytes.size() > maxSize || !bytes.endsWith('\n') || bytes.contains('\r') || bytes.contains('\0')) return std::nullopt;
    // The last newline is cut first, or split() would add an empty seventh part. An extra blank
    // line at the end still makes seven and is refused.
    const QList<QByteArray> lines = bytes.left(bytes.size() - 1).split('\n');
    if (lines.size() != 6 || lines[0] != header) return std::nullopt;
    // The value is all that follows the name and one space. It may come out empty, which the
    // identifier is checked for separately and the patterns below exclude for the rest.
    const auto field = [&](int index, const QByteArray& name) -> std::optional<QByteArray> {
        const QByteArray prefix = name + ' ';
        if (!lines[index].startsWith(prefix)) return std::nullopt;
        return lines[index].mid(prefix.size());
    };
    const auto identifier = field(1, "identifier");
    const auto build = field(2, "build");
    const auto payload = field(3, "payload-sha256");
    const auto manifest = field(4, "manifest-sha256");
    if (!identifier || identifier->isEmpty() || !build || !payload || !manifest) return std::nullopt;
    // Eighteen digits at most, so the largest value, 999999999999999999, fits in a qint64 and
    // toLongLong() cannot overflow.
    static const QRegularExpression decimal(QStringLiteral("^[0-9]{1,18}$"));
    if (!decimal.match(QString::fromLatin1(*build)).hasMatch() || !isHexDigest(*payload) || !isHexDigest(*manifest))
        return std::nullopt;
    // Decoding stops at a stray character instead of skipping it, and an Ed25519 signature is
    // exactly 64 bytes.
    const auto signature = QByteArray::fromBase64Encoding(lines[5], QByteArray::AbortOnBase64DecodingErrors);
    if (!signature || signature.decoded.size() != 64) return std::nullopt;
    UpdateStatement statement;
    statement.identifier = QString::fromUtf8(*identifier);
    statement.build = build->toLongLong();
    statement.payloadSha256 = *payload;
    statement.manifestSha256 = *manifest;
    // Joining undoes the split, so these are the received bytes of the first five lines with their
    // newlines. The signature's own line is not part of what was signed.
    statement.signedText = lines.mid(0, 5).join('\n') + '\n';
    statement.signature = signature.decoded;
    return statement;
}

// Keeps a signature that does not match (invalid) apart from a check that could not be made
// (unverifiable), such as one with a key that is not 32 bytes long.
UpdateStatement::Verdict UpdateStatement::verify(const QByteArray& publicKey) const {
    if (publicKey.size() != 32) return Verdict::unverifiable;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(publicKey.constData()),
                                    size_t(publicKey.size())),
        &EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // No digest is named because Ed25519 does its own hashing; it also takes the message in one
    // call, not in pieces.
    if (!key || !context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return Verdict::unverifiable;
    const int result = EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                                        size_t(signature.size()),
                                        reinterpret_cast<const unsigned char*>(signedText.constData()),
                                        size_t(signedText.size()));
    if (result == 1) return Verdict::valid;
    // Zero means the signature did not match; a negative result is an error in the check itself.
    return result == 0 ? Verdict::invalid : Verdict::unverifiable;
}

// parse() and scan() both ask here: a list naming either of these two paths is refused, and a scan
// passes over them, so their presence in a tree makes no difference to the comparison.
bool UpdateManifest::listed(const QString& path) {
    return path != listPath && path != statementPath;
}

std::optional<QList<UpdateManifestEntry>> UpdateManifest::parse(const QByteArray& bytes) {
    if (!bytes.endsWith('\n')) return std::nullopt;
    const QList<QByteArray> lines = bytes.left(bytes.size() - 1).split('\n');
    if (lines.isEmpty() || lines[0] != manifestHeader) return std::nullopt;
    QList<UpdateManifestEntry> entries;
    for (qsizetype index = 1; index < lines.size(); ++index) {
        const QByteArray& line = lines[index];
        const qsizetype first = line.indexOf(' ');
        // Only the first two spaces separate, so a path may hold spaces of its own: in "<digest>
        // 100644 share/a b" the path is "share/a b".
        const qsizetype second = first < 0 ? -1 : line.indexOf(' ', first + 1);
        if (second < 0) return std::nullopt;
        UpdateManifestEntry entry;
        entry.sha256 = line.left(first);
        bool octal = false;
        // The mode is octal and includes the file type, as scan() records it: "100644" is a
        // regular file with permissions 0644.
        entry.mode = line.mid(first + 1, second - first - 1).toUInt(&octal, 8);
        entry.path = QString::fromUtf8(line.mid(second + 1));
        if (!octal || !isHexDigest(entry.sha256) || !isTreePath(entry.path) || !listed(entry.path)) return std::nullopt;
        // Strictly rising order rules out duplicates and leaves a set of entries a single valid
        // order.
        if (!entries.isEmpty() && entries.last().path >= entry.path) return std::nullopt;
        entries.append(entry);
    }
    return entries;
}

// Takes the list by value to sort its own copy, in the order parse() requires.
QByteArray UpdateManifest::compose(QList<UpdateManifestEntry> entries) {
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    QByteArray text = manifestHeader + '\n';
    for (const UpdateManifestEntry& entry : entries)
        text += entry.sha256 + ' ' + QByteArray::number(entry.mode, 8) + ' ' + entry.path.toUtf8() + '\n';
    return text;
}

std::optional<QList<UpdateManifestEntry>> UpdateManifest::scan(const QString& root) {
    QList<UpdateManifestEntry> entries;
    const QDir base(root);
    QDirIterator walk(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString path = walk.next();
        struct stat status {};
        // lstat does not follow links, so a link is recorded as itself and not as the file it
        // leads to.
        if (::lstat(QFile::encodeName(path).constData(), &status) != 0) return std::nullopt;
        // A folder gets no entry; the walk reaches its contents by itself.
        if (S_ISDIR(status.st_mode)) continue;
        const QString relative = base.relativeFilePath(path);
        if (!listed(relative)) continue;
        // File type and permission bits both count, so a file replaced by a link or made
        // executable no longer matches its entry.
        UpdateManifestEntry entry{relative, quint32(status.st_mode & (S_IFMT | 07777)), {}};
        if (S_ISREG(status.st_mode)) {
            const std::optional<QByteArray> digest = fileDigest(path);
            // One unreadable file fails the whole scan, so a short list is never passed off as
            // complete.
            if (!digest) return std::nullopt;
            entry.sha256 = *digest;
        } else if (S_ISLNK(status.st_mode)) {
            QByteArray target(4096, '\0');
            const ssize_t length = ::readlink(QFile::encodeName(path).constData(), target.data(), size_t(target.size()));
            if (length < 0) return std::nullopt;
            // readlink adds no terminator and returns the length, so the unused zeros are cut
            // before hashing. The digest is of the target's text, and the target need not exist.
            target.truncate(length);
            entry.sha256 = QCryptographicHash::hash(target, QCryptographicHash::Sha256).toHex();
        } else {
            // Sockets, pipes and devices have no content to hash, so a tree holding one cannot be
            // listed.
            return std::nullopt;
        }
        entries.append(entry);
    }
    // The walk returns entries in no promised order; sorting gives the order parse() demands.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    return entries;
}

} // namespace sorvel::proto

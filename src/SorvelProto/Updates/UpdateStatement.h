#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace sorvel::proto {

// The signed statement that travels with an update package ("payload.sig", and in the unpacked
// tree "share/sorvel/SIGNATURE"): five lines and an Ed25519 signature over them.
//   sorvel-update-v1
//   identifier <application id>
//   build <n>
//   payload-sha256 <hex>
//   manifest-sha256 <hex>
//   <base64 signature>
struct UpdateStatement {
    QString identifier;
    qint64 build = 0;
    QByteArray payloadSha256; // lower-case hex
    QByteArray manifestSha256;
    // The five lines, each with its "\n", exactly as signed.
    QByteArray signedText;
    QByteArray signature;

    static constexpr qint64 maxSize = 4096;

    // Strict: the five lines in order, then the signature line; nothing else.
    static std::optional<UpdateStatement> parse(const QByteArray& bytes);

    enum class Verdict { valid, invalid, unverifiable };
    // Ed25519 over signedText with a raw 32-byte public key. unverifiable: no usable key, or
    // OpenSSL itself failed.
    [[nodiscard]] Verdict verify(const QByteArray& publicKey) const;
};

// One line of the tree's file list: every regular file and link below the tree's root except
// the list itself and the statement.
struct UpdateManifestEntry {
    QString path;
    // st_mode with the type bits: 100644, 100755, 120777.
    quint32 mode = 0;
    // Of the file's bytes, or of a link's target text.
    QByteArray sha256;

    bool operator==(const UpdateManifestEntry&) const = default;
};

namespace UpdateManifest {

inline const QString listPath = QStringLiteral("share/sorvel/MANIFEST");
inline const QString statementPath = QStringLiteral("share/sorvel/SIGNATURE");

// "sorvel-manifest-v1", then "<sha256 hex> <octal mode> <path>" lines sorted by path.
std::optional<QList<UpdateManifestEntry>> parse(const QByteArray& bytes);
QByteArray compose(QList<UpdateManifestEntry> entries);
// What the tree holds now, as entries; none when a file cannot be read or is of another kind.
std::optional<QList<UpdateManifestEntry>> scan(const QString& root);
// True when the file at the path is neither the list nor the statement.
bool listed(const QString& path);

} // namespace UpdateManifest
} // namespace sorvel::proto

#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// The one writer of update packages, "SORVEL-<build>.sorvelpkg": an uncompressed tar of
// "payload.sig" (the signed statement) then "payload.tar.xz" (the install tree under "SORVEL/",
// with its share/sorvel/MANIFEST). Used by the SorvelPackage tool, the development server and
// the tests, which also write packages the application must refuse.
namespace sorvel::package {

struct PayloadEntry {
    enum class Kind { file, directory, symlink, hardlink, fifo };
    // The whole path in the payload, "SORVEL/bin/SorvelProto".
    QString path;
    Kind kind = Kind::file;
    QByteArray data;
    // Permission bits, special bits included.
    unsigned mode = 0644;
    // A symlink's target, or the path a hard link names.
    QString link;
};

// What an install tree holds of bin/SorvelProto, libexec/sorvel/ and share/sorvel/ (a build tree
// has the same layout), without an old MANIFEST or SIGNATURE.
QList<PayloadEntry> treeEntries(const QString& tree);
// The tree's file list for the entries below "SORVEL/".
QByteArray manifestFor(const QList<PayloadEntry>& entries);
// Sets "CFBundleVersion" of the entries' share/sorvel/Info.json.
void setBuild(QList<PayloadEntry>& entries, qint64 build);
// Reads "CFBundleIdentifier" and "CFBundleVersion" from the entries' Info.json.
std::pair<QString, qint64> identity(const QList<PayloadEntry>& entries);

// A new Ed25519 key pair: the private key in PEM form and the raw 32-byte public key (tests and
// benchmarks sign with throwaway keys).
std::pair<QByteArray, QByteArray> makeKey();

// Throws std::runtime_error on any failure.
void writePayload(const QString& path, const QList<PayloadEntry>& entries, int compressionLevel = 6);
// The statement's five lines signed with an Ed25519 private key in PEM form.
QByteArray statement(const QByteArray& privateKeyPem, const QString& identifier, qint64 build,
                     const QByteArray& payloadSha256Hex, const QByteArray& manifestSha256Hex);
void writePackage(const QString& out, const QByteArray& statement, const QString& payloadPath);

struct PackOptions {
    // Another build number than the tree's own.
    std::optional<qint64> build;
    int compressionLevel = 6;
};
// Tree and key to package: the MANIFEST added, the payload written beside the output, signed.
// Returns the package's build.
qint64 pack(const QString& tree, const QString& keyFile, const QString& out, const PackOptions& options = {});
// The same from entries made by hand: the MANIFEST is added unless one is among them.
qint64 packEntries(QList<PayloadEntry> entries, const QByteArray& privateKeyPem, const QString& out,
                   int compressionLevel = 6);

} // namespace sorvel::package

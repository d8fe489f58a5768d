#pragma once

#include "Updates/UpdateRecords.h"
#include "Updates/UpdateStatement.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <atomic>
#include <memory>

namespace sorvel::proto {

// Checks and reads an update package, "SORVEL-<build>.sorvelpkg": an uncompressed tar of exactly
// "payload.sig" (the signed statement) and "payload.tar.xz" (the install tree under "SORVEL/").
// Nothing of the payload is unpacked before the statement's signature and the payload's digest
// have passed, and the unpacked tree must match its MANIFEST file by file. Failures are
// UpdateFailure cases. The blocking forms must not run on the main thread.
namespace UpdateImage {

struct Limits {
    qint64 entries = 20000;
    qint64 bytes = 2'000'000'000;
    // Looked at before each entry: set, the unpacking stops and its folder is removed.
    std::shared_ptr<std::atomic<bool>> cancel;
};

// The build setting's Ed25519 public key (32 raw bytes); empty when the build has none.
QByteArray builtInKey();

// The statement verified, then the payload's SHA-256 streamed against it: `signature` when
// either does not match or the package is not of this form, `verification` when it cannot be
// read or no key can check it. Returns the statement.
UpdateStatement verifyImageNow(const QString& image, const QByteArray& publicKey);
QCoro::Task<> verifyImage(QString image, QByteArray publicKey);

// Verifies, unpacks into a new hidden folder beside the package, checks the tree against its
// MANIFEST, reads it and removes the folder again.
UpdateInspected inspectNow(const QString& image, const QByteArray& publicKey, Limits limits = {});
QCoro::Task<UpdateInspected> inspect(QString image, QByteArray publicKey, Limits limits = {});

// Verifies and unpacks into the folder (which must not exist yet): the tree lands in
// <folder>/SORVEL, with the statement written as its share/sorvel/SIGNATURE. A refusal removes
// the folder. Returns the tree.
QString unpackNow(const QString& image, const QByteArray& publicKey, const QString& folder, Limits limits = {});

// The tree's own statement verified and every file matched against its MANIFEST: an unpacked,
// staged or installed copy alike. Returns the statement.
UpdateStatement checkTree(const QString& tree, const QByteArray& publicKey);

// share/sorvel/Info.json and the ELF machine of bin/SorvelProto; `unpack` when unreadable.
UpdateInspected read(const QString& tree);

// "2.36" against a minimum such as "2.31": up to three numeric pieces, missing ones 0.
bool satisfies(const QString& systemVersion, const QString& minimum);
// The running C library's version, which the system requirement of an update is read against.
QString systemVersion();
// The processor of this build's executables (62: x86-64).
constexpr qint64 machine = 62;

} // namespace UpdateImage
} // namespace sorvel::proto

/*
 * Keeps a JSON cache of which model files have matched their digest, so that a large file need not
 * be hashed at each start. A check compares the file's present size and time with its mark, and
 * verify hashes only when that fails. Marks change through update, which reads, edits and writes
 * the cache under a lock. No marks are held in memory between calls, so a change by another
 * process is seen at the next read.
 */
#include "SorvelProto/LocalModel/VerifiedModelFiles.h"

#include "SorvelModelMirror/ModelChecksum.h"
#include "SorvelModelMirror/ModelFolderLock.h"
#include "SorvelStorage/Async/OffThread.h"
#include "SorvelStorage/AtomicFile.h"
#include "SorvelStorage/JsonCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <functional>

namespace sorvel::proto {
namespace {

// Seconds between the Unix epoch and 2001-01-01 00:00:00 UTC, where the cache counts from.
constexpr double referenceEpoch = 978307200.0;

} // namespace

VerifiedModelFiles::VerifiedModelFiles(QString modelsFolder)
    : m_folder(std::move(modelsFolder)) {}

QString VerifiedModelFiles::cachePath() const {
    return m_folder + QLatin1Char('/') + QLatin1String(fileName);
}

std::optional<VerifiedModelFiles::Facts> VerifiedModelFiles::facts(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile()) return std::nullopt;
    const QDateTime modified = info.lastModified();
    if (!modified.isValid()) return std::nullopt;
    // Milliseconds since 1970 become seconds since 2001: 978307201500 gives 1.5.
    return Facts{info.size(), double(modified.toMSecsSinceEpoch()) / 1000.0 - referenceEpoch};
}

// Strict as a whole: one entry with a missing or mistyped field throws, and read then returns no
// marks at all.
VerifiedModelFiles::Marks VerifiedModelFiles::decode(const QByteArray& bytes) {
    const nlohmann::json document = json::parse(bytes);
    if (!document.is_object())
        throw DecodingError(DecodingError::Kind::typeMismatch, {}, QStringLiteral("Expected an object"));
    Marks marks;
    for (const auto& [key, value] : document.items()) {
        const QString path = QString::fromStdString(key);
        const QStringList at{path};
        Mark mark{json::field<QString>(value, "sha256", at), json::field<qint64>(value, "size", at),
                  json::field<double>(value, "modified", at)};
        // A time past the range of a double would be written back as null.
        if (!std::isfinite(mark.modified))
            throw DecodingError(DecodingError::Kind::dataCorrupted,
                                at + QStringList{QStringLiteral("modified")},
                                QStringLiteral("Not a finite time"));
        marks[path] = std::move(mark);
    }
    return marks;
}

QByteArray VerifiedModelFiles::encode(const Marks& marks) {
    nlohmann::json document = nlohmann::json::object();
    for (const auto& [path, mark] : marks)
        document[path.toStdString()] = {
            {"sha256", mark.sha256}, {"size", mark.size}, {"modified", mark.modified}};
    return QByteArray::fromStdString(document.dump());
}

VerifiedModelFiles::Marks VerifiedModelFiles::read() const {
    AtomicFile::sweep(cachePath());
    QFile file(cachePath());
    if (!file.open(QIODevice::ReadOnly) || file.size() > maximumBytes) return {};
    try {
        // The read is capped too, so a file that grows after the size check is still not loaded
        // whole.
        return decode(file.read(maximumBytes + 1));
    } catch (const DecodingError&) {
        return {};
    }
}

bool VerifiedModelFiles::matches(const Mark& mark, const Facts& facts) const {
    // The size must be equal and the times less than a second apart: a mark at 1.5 matches a file
    // at 2.4, but not one at 2.5.
    return mark.size == facts.size && std::abs(mark.modified - facts.modified) < 1.0;
}

bool VerifiedModelFiles::isRemembered(const QString& path, const std::optional<QString>& digest) const {
    const std::optional<Facts> now = facts(path);
    if (!now) return false;
    const Marks marks = read();
    const auto found = marks.find(path);
    if (found == marks.end() || !matches(found->second, *now)) return false;
    // Hexadecimal digests may differ in letter case. Without a digest the match of size and time
    // is enough.
    return !digest || found->second.sha256.compare(*digest, Qt::CaseInsensitive) == 0;
}

QCoro::Task<bool> VerifiedModelFiles::verify(QString path, QString sha256) const {
    if (!facts(path)) co_return false;
    if (isRemembered(path, sha256)) co_return true;
    // The lambda runs on another thread and owns copies of both strings.
    auto hashing = async::offThread([path, sha256] { return mirror::ModelChecksum::matches(path, sha256); });
    const bool matched = co_await hashing;
    // A mismatch leaves an older mark in place; LocalModel::ready removes it with forget.
    if (matched) remember(path, sha256);
    co_return matched;
}

void VerifiedModelFiles::update(const std::function<void(Marks&)>& change) const {
    try {
        QDir().mkpath(m_folder);
        // Only for the read, change and write: the other flavour may be doing the same.
        const auto lock = mirror::ModelFolderLock::hold(cachePath() + QStringLiteral(".lock"));
        // Read again under the lock: marks read earlier could lack one the other flavour has just
        // written, and writing them back would lose it.
        Marks marks = read();
        change(marks);
        AtomicFile::write(cachePath(), encode(marks));
    } catch (const std::exception&) {
        // Not remembered: the file is hashed again at the next start.
    }
}

void VerifiedModelFiles::remember(const QString& path, const QString& sha256) const {
    // Size and time are taken now, so call this once the file is in its final place. A path that
    // is not a file is not recorded.
    const std::optional<Facts> now = facts(path);
    if (!now) return;
    update([&](Marks& marks) { marks[path] = {sha256, now->size, now->modified}; });
}

// Forgetting an unknown path is harmless: erase finds nothing and the same marks are written back.
void VerifiedModelFiles::forget(const QString& path) const {
    update([&](Marks& marks) { marks.erase(path); });
}

} // namespace sorvel::proto

#include "RecordingFileRegistry.h"

#include "SorvelStorage/AtomicFile.h"
#include "SorvelStorage/FileBounds.h"
#include "SorvelStorage/JsonCodec.h"
#include "SorvelStorage/SorvelStorage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <filesystem>

namespace sorvel::recorder {
namespace {

using Case = RecorderError::Case;

QByteArray readFile(const QString& path) {
    FileBounds::Read read = FileBounds::read(path, FileBounds::Holds::session);
    if (read.outcome == FileBounds::Read::Outcome::oversize)
        throw RecorderError(Case::recoveryFailed, QStringLiteral("session.json: %1 bytes").arg(read.size));
    if (!read.isRead()) throw RecorderError(Case::recoveryFailed);
    return std::move(read.bytes);
}

} // namespace

QString RecordingFileRegistry::defaultRootDirectoryURL() {
    return QDir(storage::SorvelStorage::current().dataDirectory()).filePath(QStringLiteral("Recordings"));
}

RecordingSessionPaths RecordingFileRegistry::paths(const RecordingSessionID& id) const {
    if (!id.isSafePathComponent()) throw RecorderError(Case::recoveryFailed);
    return RecordingSessionPaths::inFolder(QDir(m_rootDirectoryURL).filePath(id.rawValue), id);
}

void RecordingFileRegistry::prepareSessionDirectory(const RecordingSessionID& id) const {
    std::error_code error;
    std::filesystem::create_directories(QFile::encodeName(paths(id).directoryURL).constData(), error);
    if (error)
        throw RecorderError(Case::recoveryFailed,
                            QStringLiteral("session folder: ") + QString::fromStdString(error.message()));
}

QByteArray RecordingFileRegistry::encode(const RecordingSessionMetadata& metadata) {
    const nlohmann::json json = metadata;
    // nlohmann keeps object keys sorted; "/" can only occur inside strings, so escaping it on
    // the text is safe.
    QByteArray bytes = QByteArray::fromStdString(json.dump(2));
    bytes.replace("/", "\\/");
    return bytes;
}

RecordingSessionMetadata RecordingFileRegistry::decode(const QByteArray& bytes) {
    return sorvel::json::parse(bytes).get<RecordingSessionMetadata>();
}

void RecordingFileRegistry::writeMetadata(const RecordingSessionMetadata& metadata) const {
    prepareSessionDirectory(metadata.id);
    try {
        AtomicFile::write(paths(metadata.id).metadataURL, encode(metadata));
    } catch (const ForeignError& error) {
        // The system's reason only: the path names the user's home folder.
        throw RecorderError(Case::recoveryFailed, QStringLiteral("session.json: ") +
                                                      QString::fromLocal8Bit(std::strerror(error.code())));
    } catch (const std::exception&) {
        throw RecorderError(Case::recoveryFailed);
    }
}

RecordingSessionMetadata RecordingFileRegistry::metadata(const RecordingSessionID& id,
                                                         RecordingSessionState state,
                                                         const QDateTime& startedAt) {
    RecordingSessionMetadata metadata{1, id, state, startedAt, std::nullopt, 0, std::nullopt, {}};
    for (const RecordingTrackKind kind : allRecordingTrackKinds)
        metadata.trackRelativePaths[kind] = standardFileName(kind);
    return metadata;
}

RecordingSessionMetadata RecordingFileRegistry::readMetadata(const RecordingSessionID& id) const {
    AtomicFile::sweep(paths(id).metadataURL);
    const QByteArray bytes = readFile(paths(id).metadataURL);
    try {
        return decode(bytes);
    } catch (const std::exception&) {
        throw RecorderError(Case::recoveryFailed);
    }
}

std::optional<QString> RecordingFileRegistry::trackURL(RecordingTrackKind kind,
                                                       const RecordingSessionMetadata& metadata) const {
    const std::optional<QString> relative = metadata.relativePath(kind);
    if (!relative || !RecordingSessionID::isSafePathComponent(*relative)) return std::nullopt;
    return QDir(paths(metadata.id).directoryURL).filePath(*relative);
}

std::optional<QDateTime> RecordingFileRegistry::sessionStartOfTrack(const QString& trackURL) {
    const QFileInfo track(trackURL);
    const QString file = track.dir().filePath(QStringLiteral("session.json"));
    if (!QFileInfo::exists(file)) return std::nullopt;
    try {
        const RecordingSessionMetadata metadata = decode(readFile(file));
        for (const auto& [kind, relative] : metadata.tracks())
            if (relative == track.fileName() && metadata.startedAt.isValid()) return metadata.startedAt;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

RecordingFileRegistry::UnfinishedSessionScan RecordingFileRegistry::scanUnfinishedSessions() const {
    UnfinishedSessionScan scan;
    const QFileInfo root(m_rootDirectoryURL);
    if (!root.exists() && !root.isSymLink()) return scan;
    if (!root.isDir() || !root.isReadable()) throw RecorderError(Case::recoveryFailed);
    const QDir folder(m_rootDirectoryURL);
    // Linked folders are not followed: a session lives in a real folder of the root.
    const QFileInfoList entries =
        folder.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (name.startsWith(QLatin1Char('.'))) continue;
        const QString file = QDir(entry.filePath()).filePath(QStringLiteral("session.json"));
        AtomicFile::sweep(file);
        if (!QFileInfo::exists(file)) continue;
        RecordingSessionMetadata metadata;
        try {
            metadata = decode(readFile(file));
        } catch (const DecodingError& error) {
            scan.unreadable.push_back({name, error.debugDescription()});
            continue;
        } catch (const std::exception& error) {
            scan.unreadable.push_back({name, QString::fromUtf8(error.what())});
            continue;
        }
        if (metadata.id.rawValue != name) {
            scan.unreadable.push_back({name, QStringLiteral("The session id does not name its folder.")});
            continue;
        }
        if (metadata.state.isRecoverableUnfinishedState()) scan.sessions.push_back(std::move(metadata));
    }
    return scan;
}

} // namespace sorvel::recorder

#include "MeetingTranscriptAudioLocator.h"

#include "SorvelStorage/AtomicFile.h"
#include "SorvelStorage/FileBounds.h"
#include "SorvelStorage/JsonCodec.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>

namespace sorvel::meetings {
namespace {

using Index = std::map<std::string, std::string>;

// The index file's members; an empty index when there is no file, nothing when the file cannot be
// read or is not one object of strings.
std::optional<Index> readIndex(const QString& path) {
    AtomicFile::sweep(path);
    const FileBounds::Read read = FileBounds::read(path, FileBounds::Holds::audioIndex);
    if (read.outcome == FileBounds::Read::Outcome::missing) return Index{};
    const std::optional<nlohmann::json> json = read.isRead() ? sorvel::json::tryParse(read.bytes) : std::nullopt;
    if (!json || !json->is_object()) return std::nullopt;
    Index index;
    for (const auto& [key, value] : json->items()) {
        if (!value.is_string()) return std::nullopt;
        index.emplace(key, value.get<std::string>());
    }
    return index;
}

// A damaged index counts as empty, and the next write replaces it: what it held is kept beside
// it first, as "transcript-audio-index.broken-<seconds since 1970>.json", never over another copy.
void setAside(const QString& path) {
    const QFileInfo info(path);
    QFile::rename(path, info.absolutePath() + QLatin1Char('/') + info.completeBaseName() +
                            QStringLiteral(".broken-") + QString::number(QDateTime::currentSecsSinceEpoch()) +
                            QStringLiteral(".json"));
}

// Every locator's read, change and write of an index file, one after the other: two overlapping
// writers would otherwise lose one of their members.
QMutex& rememberLock() {
    static QMutex lock;
    return lock;
}

} // namespace

MeetingTranscriptAudioLocator MeetingTranscriptAudioLocator::noop() {
    return {[](const QString&, const recorder::RecordingSessionID&) {},
            [](const std::optional<QString>&) { return std::optional<QString>(); }};
}

MeetingTranscriptAudioLocator
MeetingTranscriptAudioLocator::live(const recorder::RecordingFileRegistry& registry) {
    const QString indexPath = QDir(registry.rootDirectoryURL()).filePath(indexFileName);
    auto remember = [registry, indexPath](const QString& meetingKey,
                                          const recorder::RecordingSessionID& session) {
        if (!session.isSafePathComponent()) return;
        const QMutexLocker locker(&rememberLock());
        const std::optional<Index> stored = readIndex(indexPath);
        if (!stored) setAside(indexPath);
        Index index = stored.value_or(Index{});
        index[meetingKey.toStdString()] = session.rawValue.toStdString();
        std::string encoded;
        try {
            encoded = nlohmann::json(index).dump();
        } catch (const nlohmann::json::exception&) {
            return;
        }
        QDir().mkpath(registry.rootDirectoryURL());
        try {
            AtomicFile::write(indexPath, QByteArray::fromStdString(encoded));
        } catch (const std::exception&) {
            // Nothing is reported: the meeting then has no audio to offer.
        }
    };
    auto audioURL = [registry,
                     indexPath](const std::optional<QString>& meetingKey) -> std::optional<QString> {
        if (!meetingKey) return std::nullopt;
        const Index index = readIndex(indexPath).value_or(Index{});
        const auto found = index.find(meetingKey->toStdString());
        if (found == index.end()) return std::nullopt;
        // The index is a file on disk: its identifier becomes a folder name only once checked.
        const recorder::RecordingSessionID session{QString::fromStdString(found->second)};
        if (!session.isSafePathComponent()) return std::nullopt;
        try {
            const recorder::RecordingSessionMetadata metadata = registry.readMetadata(session);
            const std::optional<QString> track =
                registry.trackURL(recorder::RecordingTrackKind::mixed, metadata);
            if (!track || !QFileInfo(*track).isFile()) return std::nullopt;
            return track;
        } catch (const std::exception&) {
            return std::nullopt;
        }
    };
    return {remember, audioURL};
}

} // namespace sorvel::meetings

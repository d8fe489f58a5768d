/*
 * Finds a session's audio tracks by asking the file registry. live() packs three lookups into a
 * client, each with its own copy of the registry, and both lookups of the mixed track go through
 * mixedTrack() so that a missing one fails alike.
 */
#include "MeetingRecordingFilesClient.h"

#include "MeetingRecordingError.h"

#include <cerrno>
#include <sys/stat.h>

namespace sorvel::meetings {
namespace {

using recorder::RecordingFileRegistry;
using recorder::RecordingSessionMetadata;
using recorder::RecordingTrackKind;

QString mixedTrack(const RecordingFileRegistry& registry, const RecordingSessionMetadata& metadata) {
    const auto url = registry.trackURL(RecordingTrackKind::mixed, metadata);
    if (!url) throw MeetingRecordingError::recordingFileMissing(metadata.id.rawValue);
    return *url;
}

} // namespace

MeetingRecordingFilesClient MeetingRecordingFilesClient::live(RecordingFileRegistry registry) {
    // The order of the lambdas must match the constructor's parameters.
    return {
        [registry](const RecordingSessionMetadata& metadata) { return mixedTrack(registry, metadata); },
        [registry](const RecordingSessionMetadata& metadata) -> std::optional<qint64> {
            const QString path = mixedTrack(registry, metadata);
            struct stat attributes {};
            // A file that exists but is empty passes and yields 0.
            if (::stat(path.toUtf8().constData(), &attributes) != 0)
                throw ForeignError::fromErrno(errno, path);
            return qint64(attributes.st_size);
        },
        [registry](const RecordingSessionMetadata& metadata) -> std::optional<std::pair<QString, QString>> {
            const auto microphone = registry.trackURL(RecordingTrackKind::microphone, metadata);
            const auto system = registry.trackURL(RecordingTrackKind::system, metadata);
            // Both or nothing: a session with only a microphone track gives no pair.
            if (!microphone || !system) return std::nullopt;
            return std::pair{*microphone, *system};
        }};
}

} // namespace sorvel::meetings

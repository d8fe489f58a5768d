#pragma once

#include "RecordingSessionMetadata.h"
#include "RecordingSessionPaths.h"

#include <QString>
#include <vector>

namespace sorvel::recorder {

// Where recording sessions live: <root>/<session id>/ holding session.json and the track files.
// Holds only its root; every call works straight on the file system. Every error is a RecorderError.
class RecordingFileRegistry {
public:
    // A session folder whose session.json could not be taken: told apart so that it hides no
    // other unfinished session.
    struct UnreadableSession {
        QString folderName;
        QString reason;

        bool operator==(const UnreadableSession&) const = default;
    };
    struct UnfinishedSessionScan {
        std::vector<RecordingSessionMetadata> sessions;
        std::vector<UnreadableSession> unreadable;
    };

    explicit RecordingFileRegistry(QString rootDirectoryURL = defaultRootDirectoryURL())
        : m_rootDirectoryURL(std::move(rootDirectoryURL)) {}

    // <data folder of the running flavour>/Recordings.
    static QString defaultRootDirectoryURL();
    [[nodiscard]] const QString& rootDirectoryURL() const { return m_rootDirectoryURL; }

    // Pure; recoveryFailed for an identifier that is not one safe path component.
    [[nodiscard]] RecordingSessionPaths paths(const RecordingSessionID& id) const;
    // Creates the session folder and any missing parents; an existing folder is success.
    void prepareSessionDirectory(const RecordingSessionID& id) const;
    // Creates the folder when needed and replaces session.json atomically.
    void writeMetadata(const RecordingSessionMetadata& metadata) const;
    // Version 1, no stop or pause, the four standard track names.
    [[nodiscard]] static RecordingSessionMetadata
    metadata(const RecordingSessionID& id, RecordingSessionState state, const QDateTime& startedAt);
    [[nodiscard]] RecordingSessionMetadata readMetadata(const RecordingSessionID& id) const;
    // Nothing without an entry, or when the stored name would leave the session folder.
    [[nodiscard]] std::optional<QString> trackURL(RecordingTrackKind kind,
                                                  const RecordingSessionMetadata& metadata) const;

    // Sessions left in any state but idle or stopped, in listing order; session files that
    // cannot be read (or whose id is not their folder's name) are listed apart.
    [[nodiscard]] UnfinishedSessionScan scanUnfinishedSessions() const;
    [[nodiscard]] std::vector<RecordingSessionMetadata> recoverUnfinishedSessions() const {
        return scanUnfinishedSessions().sessions;
    }

    // When the call began, for a track file inside a session folder whose session.json reads and
    // lists that file; nothing for any other file. A rescue makes its mix long after the call, so
    // the file's own times would date the record at the rescue.
    static std::optional<QDateTime> sessionStartOfTrack(const QString& trackURL);

    // session.json as written: pretty-printed, keys sorted, "/" escaped, whole-second UTC dates.
    static QByteArray encode(const RecordingSessionMetadata& metadata);
    // Throws DecodingError (or nlohmann's parse error) on a bad document.
    static RecordingSessionMetadata decode(const QByteArray& bytes);

private:
    QString m_rootDirectoryURL;
};

} // namespace sorvel::recorder

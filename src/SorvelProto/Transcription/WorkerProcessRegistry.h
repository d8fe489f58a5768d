#pragma once

#include <QString>
#include <optional>

namespace sorvel::proto {

// A marker file for every running transcription worker, so that a later start of the
// application can end a worker that an earlier run left behind. Main thread only.
namespace WorkerProcessRegistry {

// A text in the standard defaults that moves the marker folder.
inline constexpr const char* pathKey = "sorvel.proto.worker.registry.path";
inline constexpr const char* workerName = "SorvelTranscriptionWorker";
inline constexpr const char* applicationName = "SorvelProto";

// One marker, "<pid>.json": the worker and the application that started it.
struct Marker {
    qint32 pid = 0;
    // Absolute, symbolic links resolved.
    QString executable;
    // The application's process id and start time: with both, a parent that died and whose id
    // was taken by another process is told apart. Absent in a marker that lacks them.
    std::optional<qint32> parentPid;
    std::optional<quint64> parentStartTime;

    [[nodiscard]] QByteArray encoded() const;
    // Nothing when the bytes are not a marker or its pid is not positive.
    static std::optional<Marker> decode(const QByteArray& bytes);

    friend bool operator==(const Marker&, const Marker&) = default;
};

// The folder: the key's text when it is not empty, else "transcription-workers" in the data folder.
QString directoryURL();
// Writes the marker of a worker this process started, atomically; returns its location. Throws
// the file system's error.
QString registerWorker(qint32 pid, const QString& executable);
// Deletes a marker; every error is ignored.
void unregister(const std::optional<QString>& marker);
// Kills every recorded worker that still runs but whose application is gone, and clears the
// stale markers; returns how many it killed. Only files named like markers are read or deleted,
// a marker whose pid is not its file's name counts as stale, and only this user's processes are
// signalled. Never fails.
int sweep();

} // namespace WorkerProcessRegistry
} // namespace sorvel::proto

/*
 * Keeps one small JSON file per worker process, so that a later start can find and end workers
 * whose application has gone. registerWorker writes the file and returns its path, which is what
 * unregister takes; sweep judges the files that remain. Before a process is killed, its file must
 * decode as a worker's marker, the process must still match it, and the recorded application must
 * be gone. The folder is the only state carried from one run to the next, and registerWorker and
 * sweep both get it from directoryURL.
 */
#include "SorvelProto/Transcription/WorkerProcessRegistry.h"

#include "Platform/Process/ProcessInfo.h"
#include "Platform/Process/ProcessSignal.h"
#include "SorvelStorage/AtomicFile.h"
#include "SorvelStorage/FileBounds.h"
#include "SorvelStorage/JsonCodec.h"
#include "SorvelStorage/SorvelStorage.h"
#include "SorvelStorage/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <csignal>
#include <limits>
#include <nlohmann/json.hpp>
#include <unistd.h>

namespace sorvel::proto::WorkerProcessRegistry {
namespace {

bool isMarkerName(const QString& name) {
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]+\\.json")));
    return pattern.match(name).hasMatch();
}

// Symbolic links resolved, "." and ".." gone.
QString normalizedExecutable(const QString& path) {
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    // The canonical path is empty when the file does not exist, for instance after an uninstall;
    // the cleaned absolute path then still gives a text that can be compared.
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// The marker of the file, when it reads as one and names the process its file is named after: a
// marker is only ever written as "<pid>.json", so one that says otherwise was not written by us.
std::optional<Marker> readMarker(const QFileInfo& entry) {
    const FileBounds::Read read = FileBounds::read(entry.absoluteFilePath(), FileBounds::Holds::workerMarker);
    if (!read.isRead()) return std::nullopt;
    std::optional<Marker> marker = Marker::decode(read.bytes);
    if (!marker || QString::number(marker->pid) + QStringLiteral(".json") != entry.fileName()) return std::nullopt;
    return marker;
}

// A worker whose recorded application still runs is left alone: ours from another running copy,
// or not ours to judge. A parent of pid 1 is no sign: a user's service manager adopts orphans.
bool hasLivingParent(const Marker& marker) {
    // The recorded parent comes first because the system's answer changes once the worker is
    // orphaned. With no parent known either way, the worker counts as having one and is spared.
    const std::optional<pid_t> parent = marker.parentPid ? std::optional<pid_t>(*marker.parentPid)
                                                         : platform::ProcessInfo::parentProcessID(marker.pid);
    if (!parent) return true;
    const std::optional<QString> executable = platform::ProcessInfo::executablePath(*parent);
    if (!executable || QFileInfo(*executable).fileName() != QLatin1String(applicationName)) return false;
    // Without a recorded start time the matching name is enough. With one, a start time that
    // differs or cannot be read means the application is gone.
    return !marker.parentStartTime || platform::ProcessInfo::startTime(*parent) == marker.parentStartTime;
}

// Path and owner must both match, so a process that merely inherited the id is not taken for the
// worker. The path is normalized as in registerWorker, otherwise a symbolic link would make equal
// programs differ.
bool isRecordedWorker(const Marker& marker) {
    const std::optional<QString> running = platform::ProcessInfo::executablePath(marker.pid);
    return running && normalizedExecutable(*running) == marker.executable &&
           platform::ProcessInfo::owner(marker.pid) == ::getuid();
}

} // namespace

QByteArray Marker::encoded() const {
    nlohmann::ordered_json object{{"pid", pid}, {"executable", executable.toStdString()}};
    // Absent values are left out rather than written as null; decode accepts both forms.
    if (parentPid) object["parentPid"] = *parentPid;
    if (parentStartTime) object["parentStartTime"] = *parentStartTime;
    return QByteArray::fromStdString(object.dump());
}

std::optional<Marker> Marker::decode(const QByteArray& bytes) {
    const std::optional<nlohmann::json> parsed = json::tryParse(bytes);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const nlohmann::json& object = *parsed;
    const auto pid = object.find("pid");
    const auto executable = object.find("executable");
    if (pid == object.end() || !pid->is_number_integer() || executable == object.end() ||
        !executable->is_string())
        return std::nullopt;
    // The parser stores non-negative numbers as unsigned, so each sign needs its own comparison.
    // 3000000000 is above 2147483647 and is refused here, before get<qint32> could wrap it to a
    // negative id.
    const auto inInt32 = [](const nlohmann::json& value) {
        return value.is_number_unsigned()
                   ? value.get<quint64>() <= quint64(std::numeric_limits<qint32>::max())
                   : value.get<qint64>() >= std::numeric_limits<qint32>::min() &&
                         value.get<qint64>() <= std::numeric_limits<qint32>::max();
    };
    // No process has an id below 1, and a signal sent to 0 or -1 reaches a whole group.
    if (!inInt32(*pid) || pid->get<qint64>() <= 0) return std::nullopt;
    Marker marker{pid->get<qint32>(), QString::fromStdString(executable->get<std::string>()), {}, {}};
    const auto parentPid = object.find("parentPid");
    if (parentPid != object.end() && !parentPid->is_null()) {
        // A parent field that is present but malformed rejects the whole marker instead of being
        // dropped, and sweep then treats the file as stale.
        if (!parentPid->is_number_integer() || !inInt32(*parentPid)) return std::nullopt;
        marker.parentPid = parentPid->get<qint32>();
    }
    const auto parentStartTime = object.find("parentStartTime");
    if (parentStartTime != object.end() && !parentStartTime->is_null()) {
        if (!parentStartTime->is_number_unsigned()) return std::nullopt;
        marker.parentStartTime = parentStartTime->get<quint64>();
    }
    return marker;
}

QString directoryURL() {
    // Read afresh on each call. Changing the key while markers exist leaves the old folder's files
    // out of reach of sweep.
    const QString configured = UserDefaults::standard()->value(QLatin1String(pathKey)).toString();
    if (!configured.isEmpty()) return configured;
    return storage::SorvelStorage::current().dataDirectory() + QStringLiteral("/transcription-workers");
}

QString registerWorker(qint32 pid, const QString& executable) {
    const QString folder = directoryURL();
    const QString location = folder + QLatin1Char('/') + QString::number(pid) + QStringLiteral(".json");
    const Marker marker{pid, normalizedExecutable(executable), qint32(::getpid()),
                        platform::ProcessInfo::startTime(::getpid())};
    // Written whole, so a sweep in another running copy does not meet half a marker and delete it
    // as unreadable.
    AtomicFile::write(location, marker.encoded());
    return location;
}

void unregister(const std::optional<QString>& marker) {
    if (marker) QFile::remove(*marker);
}

int sweep() {
    const QDir folder(directoryURL());
    if (!folder.exists()) return 0;
    int killed = 0;
    // The list is taken before the loop, so deleting files while walking it is harmless, and each
    // marker is judged alone, so order does not matter.
    const QFileInfoList entries =
        folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
    for (const QFileInfo& entry : entries) {
        if (!isMarkerName(entry.fileName()) || entry.isSymLink() || !entry.isFile()) continue;
        const QString path = entry.absoluteFilePath();
        const std::optional<Marker> marker = readMarker(entry);
        // Stale covers an unreadable file, another program's name and a process that has ended or
        // changed. "0042.json" holding pid 42 passes the name pattern but not readMarker, which
        // expects "42.json", so it is deleted here.
        if (!marker || QFileInfo(marker->executable).fileName() != QLatin1String(workerName) ||
            !isRecordedWorker(*marker)) {
            QFile::remove(path);
            continue;
        }
        // The marker stays, because a later sweep needs it if that application dies without
        // unregistering.
        if (hasLivingParent(*marker)) continue;
        // The id is checked again once held, so a process that took it over meanwhile is spared.
        if (platform::ProcessSignal::send(marker->pid, SIGKILL, [&] { return isRecordedWorker(*marker); }))
            ++killed;
        QFile::remove(path);
    }
    return killed;
}

} // namespace sorvel::proto::WorkerProcessRegistry

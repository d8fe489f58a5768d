#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <sys/types.h>

class QFileInfo;

namespace sorvel {

// Replaces a file as a whole or not at all: a temporary file in the same folder is written,
// flushed to disk and renamed over the target, so a crash never leaves a half-written store.
// A crash between the two leaves the temporary behind; its store sweeps it when it opens, before
// it reads (a kill during the first write leaves a temporary and no file).
namespace AtomicFile {

// Which file a path names: the one file a replace may be told to take the place of.
struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    friend bool operator==(const Identity&, const Identity&) = default;
};
// Nothing when the path names no file.
std::optional<Identity> identityOf(const QString& path);

struct Options {
    mode_t mode = 0644;
    bool createFolder = true;
    mode_t folderMode = 0755;
    // False: the write fails with EEXIST where a file already stands, rather than replace it.
    bool replace = true;
    // Replaces only this file: the write fails with EEXIST where another process has put a file
    // of its own in its place meanwhile. A path that names nothing by then is written.
    std::optional<Identity> over;
    // Runs once the whole temporary is on disk, just before the rename: what must wait until the
    // new content is sure to fit (a previous copy demoted) goes here. What it throws ends the write.
    std::function<void()> beforeReplace;
};

// Throws ForeignError when any step fails; the previous file is then left untouched.
void write(const QString& path, const QByteArray& bytes, const Options& options);
void write(const QString& path, const QByteArray& bytes);

// Gives the file at path a second name beside it before anything replaces it: a hard link, so the
// name keeps the file's own bytes whatever later happens to path, or a copy where the file system
// has no links. The name is prefix + stem + extension, with "-2", "-3", … after the stem where
// another file holds it; a name of that prefix and extension that already is this file (a kill
// came before the replace the last time) is used again. Returns the second name's path; throws
// ForeignError when neither a link nor a copy could be made.
QString keepAside(const QString& path, const QString& prefix, const QString& stem, const QString& extension);

// The file name cut at a character boundary so that `reserve` more bytes still fit within the
// 255 bytes of a file name: what a temporary beside a target keeps of the target's name.
QString fittingName(const QString& fileName, int reserve);

// What the name of a temporary tells: the target's name (as much of it as the temporary keeps)
// and the writer's process id.
struct Temporary {
    QString target;
    qint64 pid = 0;
    // The target's name was cut to make room for the marks: its end (an extension) is lost.
    bool cut = false;
};
// Nothing for a name that is no temporary of a write.
std::optional<Temporary> temporaryOf(const QString& fileName);
// Whether the temporary at that path is left over by a writer that is gone; a link, or a file of
// another user, never is.
bool isLeftover(const QFileInfo& temporary, qint64 pid);

// The temporary a write of path goes through: ".<name>.tmp-<pid>-<random>" beside it, so a sweep
// knows its own and whether the process that made one is gone; a name near the limit is cut.
QString temporaryPath(const QString& path);
// Removes the temporaries of path whose process is gone (or whose process id now belongs to a
// process started after them); a live writer's stays. Nothing else is touched. Returns how many.
int sweep(const QString& path);
// The same for a store of many files in one folder: the temporaries there whose target, by the
// name the temporary holds, `belongs` to the store.
int sweep(const QString& folder, const std::function<bool(const Temporary&)>& belongs);

} // namespace AtomicFile
} // namespace sorvel

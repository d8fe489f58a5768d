#pragma once

#include "Updates/UpdateImage.h"
#include "Updates/UpdateRecords.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace sorvel::proto {

// Puts a verified new version in place of the running one: where it goes, a verified copy beside
// the destination on the same file system, the exchange of the two in one step, the old copy to the
// Trash, and the script that opens the new copy once this process has ended. Stateless.
namespace UpdateInstall {

// Where an install tree goes when the running one cannot be replaced: ~/.local/opt/sorvel (the beta
// flavour: sorvel-beta).
QString userInstallRoot();

// The running install tree (`running`) against the offered build. A build tree (it holds
// CMakeCache.txt) is never replaced: the update goes to userInstallRoot() as from a read-only one.
UpdatePlacement placement(const QString& running, qint64 newBuild);
// "CFBundleIdentifier" and "CFBundleVersion" (strict decimal) of <root>/share/sorvel/Info.json,
// read afresh.
std::optional<std::pair<QString, qint64>> installedInfo(const QString& root);

// Verifies and unpacks the package into a new "<parent of target>/.sorvel-stage-<UUID>" folder,
// checks the tree against its MANIFEST and reads it. The staged copy is "<that folder>/SORVEL".
// A failure removes the folder.
UpdateStaged stageNow(const QString& image, const QString& target, const QByteArray& publicKey,
                      UpdateImage::Limits limits = {});
QCoro::Task<UpdateStaged> stage(QString image, QString target, QByteArray publicKey);
// stageNow on a thread of its own, waited for at most `limit` seconds: past it, StageTimeout, and the
// staging stops at its next entry and removes its folder.
UpdateStaged stageWithin(const QString& image, const QString& target, const QByteArray& publicKey, double limit);

// The two entries exchanged in one step (renameat2 RENAME_EXCHANGE), or neither: SwapError with errno.
void exchange(const QString& first, const QString& second);
// "swap_denied", "swap_cross_volume", "swap_unsupported" or "swap".
QString kind(const std::exception& error);

// Into the Trash; its folder goes too when that was its last item.
bool trash(const QString& location);
// Removes a staged copy and, when it was the last, its folder; a copy that stays is journalled.
void discard(const QString& staged);
void removeIfEmpty(const QString& folder);
// Staging folders beside the install that a quit or a crash left behind, except `keep`'s.
void removeLeftovers(const QString& running, const QString& keep = {});
// The desktop's view of the install at `root`: its share/sorvel/desktop/ entry (naming `root`),
// metainfo and icons placed under `dataHome` (applications/, metainfo/, icons/hicolor/), each file
// written whole or not at all. False when the tree has no desktop files or one could not be written.
bool placeDesktopFiles(const QString& root, const QString& dataHome);
// Moves the staged copy where nothing is yet (never over something).
void place(const QString& staged, const QString& target);

// "/bin/sh -c <script> sorvel-relaunch <pid> <limit> <command…>" in a session of its own with its
// streams on /dev/null: waits up to `limit` checks, 0.1 s apart, for the process to end, then runs
// the command, once more after a second if it failed. None when the shell cannot start.
std::optional<std::shared_ptr<UpdateRelaunch>> relaunch(int waitingFor, int limit, const QStringList& command);

} // namespace UpdateInstall
} // namespace sorvel::proto

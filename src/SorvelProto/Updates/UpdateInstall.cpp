/*
 * Picks where an update may land, unpacks the package into a hidden folder beside that place, and
 * moves the result in with a single rename. placement() names the target; stageNow() fills a
 * `.sorvel-stage-` folder in the target's parent, so that the later rename stays on one
 * filesystem. A target that exists is traded with exchange(), one that does not is filled with
 * place(). After an exchange the old tree sits at the staged path, where trash() or discard()
 * clears it together with its emptied folder. Failed renames travel as SwapError carrying an
 * errno, which kind() turns into a short word.
 */
#include "Updates/UpdateInstall.h"

#include "Platform/Files/Trash.h"
#include "SorvelProto/Journal/Trace.h"
#include "SorvelStorage/AppInfo.h"
#include "SorvelStorage/Async/OffThread.h"
#include "SorvelStorage/SorvelStorage.h"

#include <QDir>
#include <QDirIterator>
#include <QSaveFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <signal.h>
#include <spawn.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace sorvel::proto {
namespace {

const QString installedIdentifier = QStringLiteral("company.dumo.sorvel");

// The script gets its values as positional parameters: nothing from outside is ever part of its text.
const char* const relaunchScript = "pid=$1; limit=$2; shift 2\n"
                                   "count=0\n"
                                   "while kill -0 \"$pid\" 2>/dev/null; do\n"
                                   "  count=$((count + 1))\n"
                                   "  if [ \"$count\" -gt \"$limit\" ]; then exit 0; fi\n"
                                   "  sleep 0.1\n"
                                   "done\n"
                                   "\"$@\" && exit 0\n"
                                   "sleep 1\n"
                                   "exec \"$@\"\n";

// False for a missing path as well as a forbidden one, and also for a path on a read-only
// filesystem.
bool writable(const QString& path) {
    return ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

// A failed query counts as not read-only, which leaves the verdict to the permission checks in
// placement().
bool readOnlyVolume(const QString& path) {
    struct statvfs volume {};
    if (::statvfs(QFile::encodeName(path).constData(), &volume) != 0) return false;
    return (volume.f_flag & ST_RDONLY) != 0;
}

// The outcome of work on another thread, for a waiter that may stop waiting first.
template <typename T>
struct Outcome {
    std::mutex lock;
    std::condition_variable done;
    // Either value or error is filled, never both; finished says that one of them is ready.
    std::optional<T> value;
    std::exception_ptr error;
    bool finished = false;
};

} // namespace

// The running build's identifier picks the folder, so a beta and a regular install live side by
// side and neither replaces the other.
QString UpdateInstall::userInstallRoot() {
    const bool beta = AppInfo::main().value(QStringLiteral("CFBundleIdentifier")).toString().endsWith(QLatin1String(".beta"));
    return storage::Xdg::home() + (beta ? QStringLiteral("/.local/opt/sorvel-beta") : QStringLiteral("/.local/opt/sorvel"));
}

// Returns the identifier and build number of the tree at root, or nothing when either is missing
// or malformed. Both must be strings: a build written as the JSON number 120 is refused, "120" is
// accepted.
std::optional<std::pair<QString, qint64>> UpdateInstall::installedInfo(const QString& root) {
    const std::optional<QVariantMap> info = AppInfo::readDictionary(root + QStringLiteral("/share/sorvel/Info.json"));
    if (!info) return std::nullopt;
    const QVariant identifier = info->value(QStringLiteral("CFBundleIdentifier"));
    const QVariant build = info->value(QStringLiteral("CFBundleVersion"));
    if (identifier.typeId() != QMetaType::QString || build.typeId() != QMetaType::QString) return std::nullopt;
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    bool ok = false;
    const qint64 number = build.toString().toLongLong(&ok, 10);
    // The pattern refuses what toLongLong would tolerate, such as leading spaces; `ok` refuses
    // digits that overflow 64 bits.
    if (!decimal.match(build.toString()).hasMatch() || !ok) return std::nullopt;
    return std::pair{identifier.toString(), number};
}

// The running tree is the first choice. A build tree or a read-only volume cannot be replaced, so
// those fall through to the per-user folder. Asking has a side effect there: the parent of that
// folder is created.
UpdatePlacement UpdateInstall::placement(const QString& running, qint64 newBuild) {
    using Case = UpdatePlacement::Case;
    const bool buildTree = QFileInfo::exists(running + QStringLiteral("/CMakeCache.txt"));
    if (!buildTree && !readOnlyVolume(running)) {
        // Renaming a directory changes its parent's entries, and moving it under another parent
        // also needs write permission on the directory itself, so both are checked.
        if (!writable(QFileInfo(running).absolutePath()) || !writable(running)) return {Case::noPermission, {}};
        return {Case::replaceable, running};
    }
    const QString target = userInstallRoot();
    const QString parent = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(parent) || !writable(parent)) return {Case::readOnly, {}};
    if (!QFileInfo::exists(target)) return {Case::fresh, target};
    const auto installed = installedInfo(target);
    // A folder that cannot be identified as this application is left alone, whatever it holds.
    if (!installed || installed->first != installedIdentifier) return {Case::readOnly, {}};
    // An equal build counts as installed: with 120 in place, 120 and 119 give alreadyInstalled,
    // while 121 goes on to be replaceable.
    if (installed->second >= newBuild) return {Case::alreadyInstalled, target};
    return writable(target) ? UpdatePlacement{Case::replaceable, target} : UpdatePlacement{Case::readOnly, {}};
}

UpdateStaged UpdateInstall::stageNow(const QString& image, const QString& target, const QByteArray& publicKey,
                                     UpdateImage::Limits limits) {
    const QString parent = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(parent)) throw UpdateFailure::storage();
    // The random part keeps parallel or abandoned stagings apart, and unpackNow needs a folder
    // that does not exist yet. removeLeftovers() finds these folders by the prefix.
    const QString folder = parent + QStringLiteral("/.sorvel-stage-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString tree = UpdateImage::unpackNow(image, publicKey, folder, limits);
    try {
        // unpackNow removes the folder for its own refusals; once it has returned, a failure in
        // read() has to be cleaned up here.
        return UpdateStaged{tree, UpdateImage::read(tree)};
    } catch (...) {
        QDir(folder).removeRecursively();
        throw;
    }
}

QCoro::Task<UpdateStaged> UpdateInstall::stage(QString image, QString target, QByteArray publicKey) {
    auto staging = async::offThread([image, target, publicKey] { return stageNow(image, target, publicKey); });
    UpdateStaged staged = co_await staging;
    co_return staged;
}

// Blocks the caller for at most `limit` seconds, then throws StageTimeout. The worker is detached
// and may outlive this call, so it owns copies of everything and shares only the outcome and the
// cancel flag.
UpdateStaged UpdateInstall::stageWithin(const QString& image, const QString& target, const QByteArray& publicKey,
                                        double limit) {
    auto outcome = std::make_shared<Outcome<UpdateStaged>>();
    UpdateImage::Limits limits;
    limits.cancel = std::make_shared<std::atomic<bool>>(false);
    std::thread([outcome, image, target, publicKey, limits] {
        std::optional<UpdateStaged> staged;
        std::exception_ptr error;
        // An exception leaving a thread's function would end the process, so it is carried to the
        // waiter and rethrown there.
        try {
            staged = stageNow(image, target, publicKey, limits);
        } catch (...) {
            error = std::current_exception();
        }
        // Finished after its waiter gave up: the copy is not wanted.
        if (staged && limits.cancel->load()) discard(QFileInfo(staged->app).absolutePath());
        const std::lock_guard guard(outcome->lock);
        outcome->value = std::move(staged);
        outcome->error = error;
        outcome->finished = true;
        outcome->done.notify_all();
    }).detach();
    std::unique_lock wait(outcome->lock);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
    if (!outcome->done.wait_until(wait, deadline, [&] { return outcome->finished; })) {
        // Unpacking looks at this flag only before each entry, so the worker can run on for a
        // while after the throw.
        limits.cancel->store(true);
        throw UpdateInstall::StageTimeout();
    }
    if (outcome->error) std::rethrow_exception(outcome->error);
    return *outcome->value;
}

void UpdateInstall::exchange(const QString& first, const QString& second) {
    const QByteArray a = QFile::encodeName(first);
    const QByteArray b = QFile::encodeName(second);
    if (a.isEmpty() || b.isEmpty()) throw SwapError(EINVAL);
    // Both paths must exist; the kernel trades them in one step, so no moment passes with the
    // target missing.
    if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE) != 0) throw SwapError(errno);
}

QString UpdateInstall::kind(const std::exception& error) {
    const auto* swap = dynamic_cast<const SwapError*>(&error);
    if (!swap) return QStringLiteral("swap");
    switch (swap->code()) {
    case EPERM:
    case EACCES:
        return QStringLiteral("swap_denied");
    case EXDEV:
        return QStringLiteral("swap_cross_volume");
    case EINVAL:
    // EINVAL is also what a filesystem without support for the exchange flag answers.
    case ENOSYS:
    case EOPNOTSUPP:
        return QStringLiteral("swap_unsupported");
    default:
        return QStringLiteral("swap");
    }
}

void UpdateInstall::removeIfEmpty(const QString& folder) {
    QDir directory(folder);
    // Hidden and system entries count as content here, so a folder holding only dotfiles stays.
    if (directory.exists() && directory.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        directory.rmdir(folder);
}

bool UpdateInstall::trash(const QString& location) {
    try {
        platform::Trash::trash(location);
    } catch (...) {
        return false;
    }
    removeIfEmpty(QFileInfo(location).absolutePath());
    return true;
}

void UpdateInstall::discard(const QString& staged) {
    const QFileInfo info(staged);
    // isDir() follows links, hence the extra test: a symlink is removed itself and its destination
    // is left untouched.
    const bool removed = info.isDir() && !info.isSymLink() ? QDir(staged).removeRecursively() : QFile::remove(staged);
    // A path that was already gone makes the removal fail too, but that is no failure worth
    // recording.
    if (!removed && QFileInfo::exists(staged))
        Trace::write(Trace::Kind::failure, QStringLiteral("обновления: подготовленная копия не убралась из временной папки"));
    removeIfEmpty(info.absolutePath());
}

// `keep` is a staged tree, not its folder: for /opt/.sorvel-stage-1/SORVEL the folder
// /opt/.sorvel-stage-1 is spared. Every other match beside the running tree goes, so no other
// staging may be in progress there.
void UpdateInstall::removeLeftovers(const QString& running, const QString& keep) {
    const QDir parent(QFileInfo(running).absolutePath());
    for (const QString& name : parent.entryList({QStringLiteral(".sorvel-stage-*")}, QDir::Dirs | QDir::Hidden)) {
        const QString folder = parent.filePath(name);
        if (!keep.isEmpty() && QFileInfo(keep).absolutePath() == folder) continue;
        QDir(folder).removeRecursively();
    }
}

// Unlike exchange(), this refuses a target that has appeared in the meantime: the rename fails
// with EEXIST, which kind() reports as "swap".
void UpdateInstall::place(const QString& staged, const QString& target) {
    if (!QDir().mkpath(QFileInfo(target).absolutePath())) throw SwapError(errno);
    if (::renameat2(AT_FDCWD, QFile::encodeName(staged).constData(), AT_FDCWD, QFile::encodeName(target).constData(),
                    RENAME_NOREPLACE) != 0)
        throw SwapError(errno);
    removeIfEmpty(QFileInfo(staged).absolutePath());
}

// Starts a shell that waits for the process `waitingFor` to end and then runs the command, trying
// once more after a second if it fails. `limit` counts polls of 0.1 s: with 100 the script gives
// up after about 10 s and starts nothing.
std::optional<std::shared_ptr<UpdateRelaunch>> UpdateInstall::relaunch(int waitingFor, int limit, const QStringList& command) {
    // The word after the script becomes $0, so the pid is $1 and the limit $2; after `shift 2`
    // only the command is left in "$@".
    QList<QByteArray> arguments{"/bin/sh", "-c", relaunchScript, "sorvel-relaunch", QByteArray::number(waitingFor),
                                QByteArray::number(limit)};
    for (const QString& part : command) arguments.append(QFile::encodeName(part));
    std::vector<char*> argv;
    // These pointers reach into the byte arrays, so `arguments` must not change or go away before
    // the spawn.
    for (QByteArray& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t files;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&files);
    posix_spawnattr_init(&attributes);
    for (int fd = 0; fd <= 2; ++fd) posix_spawn_file_actions_addopen(&files, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    // A session of its own, so the end of this process and its group leaves it running; the
    // application ignores SIGPIPE, the script must not.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // A signal mask is inherited across a spawn; the empty one keeps signals blocked in this
    // thread from staying blocked in the script.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    const int result = ::posix_spawn(&pid, "/bin/sh", &files, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    if (result != 0) return std::nullopt;

    auto handle = std::make_shared<UpdateRelaunch>();
    auto reaped = std::make_shared<bool>(false);
    // waitpid collects the ended child, after which its pid may be given to another process. The
    // shared flag stops both functions from using it again; it is a plain bool, so call them from
    // one thread.
    handle->running = [pid, reaped] {
        if (*reaped) return false;
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            *reaped = true;
            return false;
        }
        return ::kill(pid, 0) == 0;
    };
    handle->stop = [pid, reaped] {
        if (!*reaped) ::kill(pid, SIGTERM);
    };
    return handle;
}

// True only if at least one entry or metainfo file was handled and nothing failed. One failure
// does not stop the rest from being placed.
bool UpdateInstall::placeDesktopFiles(const QString& root, const QString& dataHome) {
    const QString source = root + QStringLiteral("/share/sorvel/desktop");
    // With an empty dataHome the targets would begin at the filesystem root.
    if (!QFileInfo(source).isDir() || dataHome.isEmpty()) return false;
    const auto put = [](const QString& target, const QByteArray& bytes) {
        if (!QDir().mkpath(QFileInfo(target).path())) return false;
        // The bytes go to a temporary file that replaces the target on commit, so a failed write
        // leaves the earlier file whole.
        QSaveFile file(target);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
    };
    const auto read = [](const QString& path) -> std::optional<QByteArray> {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
        return file.readAll();
    };
    bool placed = false;
    bool ok = true;
    const QFileInfoList top = QDir(source).entryInfoList(QDir::Files);
    for (const QFileInfo& info : top) {
        const QString name = info.fileName();
        const bool entry = name.endsWith(QLatin1String(".desktop"));
        if (!entry && !name.endsWith(QLatin1String(".metainfo.xml"))) continue;
        std::optional<QByteArray> bytes = read(info.filePath());
        if (!bytes) {
            ok = false;
            continue;
        }
        // The entry runs the executable of the tree it came from.
        if (entry) bytes->replace("@SORVEL_PREFIX@", QFile::encodeName(root));
        const QString folder = entry ? QStringLiteral("/applications/") : QStringLiteral("/metainfo/");
        // put() stands before `ok` so that it still runs after an earlier failure.
        ok = put(dataHome + folder + name, *bytes) && ok;
        placed = true;
    }
    const QString icons = source + QStringLiteral("/icons");
    QDirIterator it(icons, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const std::optional<QByteArray> bytes = read(path);
        // The path below icons is kept: icons/48x48/apps/a.png lands in
        // icons/hicolor/48x48/apps/a.png under dataHome. A missing icons folder yields no files
        // and is no failure.
        ok = bytes && put(dataHome + QStringLiteral("/icons/hicolor/") + QDir(icons).relativeFilePath(path), *bytes) && ok;
    }
    return placed && ok;
}

} // namespace sorvel::proto

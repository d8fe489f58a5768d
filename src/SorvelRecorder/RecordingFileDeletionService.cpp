#include "RecordingFileDeletionService.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvel::recorder {
namespace {

namespace fs = std::filesystem;
using Result = RecordingFileDeleteResult;

bool strictlyInside(const fs::path& path, const fs::path& root) {
    const std::string text = path.string();
    const std::string prefix = root.string() == "/" ? "/" : root.string() + "/";
    return text != root.string() && text.size() > prefix.size() &&
           text.compare(0, prefix.size(), prefix) == 0;
}

class Descriptor {
public:
    explicit Descriptor(int fd)
        : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    [[nodiscard]] int get() const { return m_fd; }

private:
    int m_fd;
};

// Walks from the root to the file's folder without following any link, then unlinks the last
// name, so a link swapped in after the checks cannot turn the removal outside the root.
int unlinkBeneath(const fs::path& root, const fs::path& folder, const std::string& name) {
    auto current = std::make_unique<Descriptor>(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (current->get() < 0) return errno;
    for (const fs::path& component : folder.lexically_relative(root)) {
        if (component == ".") continue;
        auto next = std::make_unique<Descriptor>(
            ::openat(current->get(), component.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next->get() < 0) return errno;
        current = std::move(next);
    }
    if (::unlinkat(current->get(), name.c_str(), 0) != 0) return errno;
    return 0;
}

} // namespace

RecordingFileDeleteResult RecordingFileDeletionService::fromErrno(int error) {
    switch (error) {
    case ENOENT:
        return Result::fileNotFound;
    case EPERM:
    case EACCES:
    case EROFS:
        return Result::permissionDenied;
    default:
        return Result::unknownError;
    }
}

RecordingFileDeleteResult
RecordingFileDeletionService::deleteRecordingFile(const QString& recordingPath) const {
    const QString trimmed = recordingPath.trimmed();
    if (trimmed.isEmpty() || !trimmed.startsWith(QLatin1Char('/')) ||
        std::any_of(trimmed.begin(), trimmed.end(), [](QChar c) { return c.isNull() || c.category() == QChar::Other_Control; }))
        return Result::invalidPath;
    std::error_code error;
    const fs::path root = fs::weakly_canonical(fs::path(m_registry.rootDirectoryURL().toStdString()), error);
    if (error) return Result::invalidPath;
    const fs::path target = fs::path(trimmed.toStdString()).lexically_normal();
    if (!strictlyInside(target, root)) return Result::invalidPath;
    const fs::path resolved = fs::weakly_canonical(target, error);
    if (error || !strictlyInside(resolved, root)) return Result::invalidPath;

    const fs::file_status status = fs::status(target, error);
    if (status.type() == fs::file_type::not_found) return Result::fileNotFound;
    if (error) return fromErrno(error.value());
    if (status.type() == fs::file_type::directory) return Result::invalidPath;

    // The link itself goes when the target is one, so its own folder is resolved, not the file.
    const fs::path folder = fs::weakly_canonical(target.parent_path(), error);
    if (error || (folder != root && !strictlyInside(folder, root))) return Result::invalidPath;
    const int failure = unlinkBeneath(root, folder, target.filename().string());
    return failure == 0 ? Result::success : fromErrno(failure);
}

} // namespace sorvel::recorder

#include "ExitCleanup.h"

#include <QFile>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace sorvel::test {
namespace {

std::mutex lock;
std::vector<std::filesystem::path> folders;
pid_t owner = 0;

void removeAll() {
    const std::lock_guard guard(lock);
    // A forked child that exits normally must not take its parent's folders.
    if (::getpid() != owner) return;
    for (const auto& folder : folders) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
}

} // namespace

void removeAtExit(const QString& folder) {
    if (folder.isEmpty()) return;
    const std::lock_guard guard(lock);
    if (folders.empty()) {
        owner = ::getpid();
        std::atexit(removeAll);
    }
    folders.emplace_back(QFile::encodeName(folder).toStdString());
}

} // namespace sorvel::test

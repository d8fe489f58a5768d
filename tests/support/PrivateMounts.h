#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

namespace sorvel::test {

// Small file systems of a test's own. The case runs a second time, inside a mount namespace of its
// own, where it may mount a tmpfs that nobody else sees and that goes with the namespace: the
// outer case is `NAME`, its body `runInPrivateMounts()`; the inner one is `DISABLED_Mounted_NAME`
// (parameters alike), a name of its own, since CTest lists a disabled case without its prefix.

// Why no private mount namespace can be made here (not root, no unshare), or nothing.
std::optional<QString> privateMountsRefused();

// Runs the current case's DISABLED_Mounted_ twin in a private mount namespace; fails the current
// case unless the twin ran and passed (its output goes into the failure).
void runInPrivateMounts();

// A tmpfs of that many bytes over the folder (made when missing), taken down when this goes.
class TmpfsMount {
public:
    TmpfsMount(const QString& folder, int64_t bytes);
    ~TmpfsMount();
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    [[nodiscard]] const QString& folder() const { return m_folder; }

private:
    QString m_folder;
};

// Bytes this process may still write on the file system of the folder.
int64_t freeBytes(const QString& folder);

// Writes the file until the file system holds only that many bytes more (0: until it is full);
// returns how many bytes it wrote.
int64_t fillUntilFree(const QString& file, int64_t leaving);

} // namespace sorvel::test

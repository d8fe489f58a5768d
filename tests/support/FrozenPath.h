#pragma once

#include <QString>

namespace sorvel::test {

// A file or folder marked immutable for the guard's lifetime, so writing, replacing, moving or
// exchanging it fails even for root: a read-only settings file, an install's swap that cannot
// happen. frozen() is false where the file system or the process's capabilities do not allow
// the mark.
class FrozenPath {
public:
    explicit FrozenPath(QString path);
    ~FrozenPath();
    FrozenPath(const FrozenPath&) = delete;
    FrozenPath& operator=(const FrozenPath&) = delete;

    [[nodiscard]] bool frozen() const { return m_frozen; }

private:
    QString m_path;
    bool m_frozen = false;
};

} // namespace sorvel::test

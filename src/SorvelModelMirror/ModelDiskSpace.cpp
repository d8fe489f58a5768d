/*
 * Refuses a download that the target volume has no room for; the path overload only looks up the
 * free space and leaves the decision to the other.
 */
#include "ModelDiskSpace.h"

#include "ModelMirrorError.h"

#include <QStorageInfo>
#include <limits>

namespace sorvel::mirror {

void ModelDiskSpace::ensure(qint64 bytes, const QString& path, bool unpacking) {
    const QStorageInfo volume(path);
    std::optional<qint64> available;
    if (volume.isValid() && volume.isReady() && volume.bytesAvailable() >= 0)
        available = volume.bytesAvailable();
    ensure(bytes, available, unpacking);
}

void ModelDiskSpace::ensure(qint64 bytes, std::optional<qint64> available, bool unpacking) {
    if (!available) return;
    qint64 need = bytes;
    // Doubling past the 64-bit range needs more than any volume has.
    if (unpacking)
        need =
            bytes > std::numeric_limits<qint64>::max() / 2 ? std::numeric_limits<qint64>::max() : bytes * 2;
    // Equality is refused too: 3 GB to unpack needs 6 GB, and exactly 6 GB free isn't enough.
    if (need >= *available) throw ModelMirrorError::notEnoughSpace(need, *available);
}

} // namespace sorvel::mirror

#pragma once

#include <QString>
#include <optional>

namespace sorvel::mirror::ModelDiskSpace {

// notEnoughSpace unless the volume holding path has more room than needed (twice the bytes when
// the download is unpacked). An unknown capacity never blocks a download.
void ensure(qint64 bytes, const QString& path, bool unpacking);
// The same decision for a known (or unknown) capacity.
void ensure(qint64 bytes, std::optional<qint64> available, bool unpacking);

} // namespace sorvel::mirror::ModelDiskSpace

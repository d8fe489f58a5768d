/*
 * Looks up staged content by role and deletes the staging folder.
 */
#include "StagedModel.h"

#include <QDir>

namespace sorvel::mirror {

std::optional<QString> StagedModel::operator[](const QString& role) const {
    const auto it = items.find(role);
    if (it == items.end()) return std::nullopt;
    return it->second;
}

void StagedModel::discard() const {
    // An empty path must be skipped, because QDir treats it as the current working directory and
    // would delete that.
    if (!directoryPath.isEmpty()) QDir(directoryPath).removeRecursively();
}

} // namespace sorvel::mirror

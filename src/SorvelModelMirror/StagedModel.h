#pragma once

#include <QString>
#include <map>
#include <optional>

namespace sorvel::mirror {

// A model fetched into a staging folder; the caller moves what it needs out and discards it.
struct StagedModel {
    QString directoryPath;
    // For each staged role, where its content lies inside the staging folder.
    std::map<QString, QString> items;

    [[nodiscard]] std::optional<QString> operator[](const QString& role) const;
    // Removes the staging folder with everything in it; errors are ignored.
    void discard() const;
};

} // namespace sorvel::mirror

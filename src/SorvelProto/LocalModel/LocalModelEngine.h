#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace sorvel::proto {

// Where llama-server is looked for: libexec/sorvel/ of the install tree, then the resources
// folder, then the folders of PATH. The first file this user may run wins.
struct LocalModelEngine {
    static constexpr const char* programName = "llama-server";

    // The install (or build) tree; none outside one.
    std::optional<QString> installPrefix;
    QString resourcesDirectory;
    QStringList path;

    // The running application's folders and this process's PATH.
    static LocalModelEngine installed();
    [[nodiscard]] std::optional<QString> find() const;
};

} // namespace sorvel::proto

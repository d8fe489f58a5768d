#pragma once

#include "Services/RecordingsFolder.h"

#include <QString>
#include <optional>

namespace sorvel::proto::DeleteConfirm {

// What deleting a record does to its files, as the confirmation says it: by the same rule the
// deletion moves a session folder into the Trash by.
QString consequence(const std::optional<QString>& audio,
                    const QString& recordings = RecordingsFolder::path());

} // namespace sorvel::proto::DeleteConfirm

#pragma once

#include "RecordingFileDeleteResult.h"
#include "RecordingFileRegistry.h"

namespace sorvel::recorder {

// Deletes one recording file, only when it lies inside the recordings root both as written and
// with links resolved. Never throws.
class RecordingFileDeletionService {
public:
    explicit RecordingFileDeletionService(RecordingFileRegistry registry)
        : m_registry(std::move(registry)) {}

    [[nodiscard]] const RecordingFileRegistry& registry() const { return m_registry; }
    [[nodiscard]] RecordingFileDeleteResult deleteRecordingFile(const QString& recordingPath) const;

    // The errno of a failed removal as a result.
    static RecordingFileDeleteResult fromErrno(int error);

private:
    RecordingFileRegistry m_registry;
};

} // namespace sorvel::recorder

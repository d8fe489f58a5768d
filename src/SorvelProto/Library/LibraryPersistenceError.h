#pragma once

#include "SorvelStorage/SorvelError.h"

namespace sorvel::proto {

// The library refuses to write: its file could not be read at start-up, and writing now would
// replace what is still on disk.
class LibraryPersistenceError final : public SorvelError {
public:
    enum class Case { sourceIsBroken };

    static LibraryPersistenceError sourceIsBroken() { return {}; }

    [[nodiscard]] Case kind() const { return Case::sourceIsBroken; }
    [[nodiscard]] QString typeName() const override {
        return QStringLiteral("SorvelProto.LibraryPersistenceError");
    }
    [[nodiscard]] QString userText() const override;

    friend bool operator==(const LibraryPersistenceError&, const LibraryPersistenceError&) { return true; }
};

} // namespace sorvel::proto

#pragma once

#include "SorvelStorage/SorvelError.h"

namespace sorvel::proto {

// A processing step for an attempt that is no longer the record's current one.
class ProcessingAttemptError final : public SorvelError {
public:
    enum class Case { stale };

    static ProcessingAttemptError stale() { return {}; }

    [[nodiscard]] Case kind() const { return Case::stale; }
    [[nodiscard]] QString typeName() const override {
        return QStringLiteral("SorvelProto.ProcessingAttemptError");
    }
    [[nodiscard]] QString userText() const override;

    friend bool operator==(const ProcessingAttemptError&, const ProcessingAttemptError&) { return true; }
};

} // namespace sorvel::proto

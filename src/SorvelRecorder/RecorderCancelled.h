#pragma once

#include "SorvelStorage/SorvelError.h"

namespace sorvel::recorder {

// A recorder operation asked to stop before it changed anything.
class RecorderCancelled final : public SorvelError {
public:
    [[nodiscard]] QString typeName() const override {
        return QStringLiteral("SorvelRecorder.RecorderCancelled");
    }
    [[nodiscard]] QString codeName() const override { return QStringLiteral("cancelled"); }
};

} // namespace sorvel::recorder

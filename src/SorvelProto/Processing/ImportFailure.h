#pragma once

#include "SorvelStorage/SorvelError.h"

#include <QString>

namespace sorvel::proto {

// A failure of the media and document sources whose text the user reads as it is: a video whose
// sound could not be taken, a link that did not download, a document that did not read.
class ImportFailure final : public SorvelError {
public:
    ImportFailure(QString type, QString text, QString code = {})
        : m_type(std::move(type))
        , m_text(std::move(text))
        , m_code(std::move(code)) {}

    [[nodiscard]] QString typeName() const override { return m_type; }
    [[nodiscard]] QString userText() const override { return m_text; }
    [[nodiscard]] QString codeName() const override { return m_code; }

private:
    QString m_type;
    QString m_text;
    QString m_code;
};

} // namespace sorvel::proto

#pragma once

#include "SorvelStorage/SorvelError.h"

#include <QString>

namespace sorvel::proto {

// Why an outside assistant's configuration file was not changed. Every case leaves the file as
// it was; the text names the file by its last path component.
class ConnectionsConfigError final : public SorvelError {
public:
    enum class Case {
        // Valid JSON whose top level is not an object.
        notAnObject,
        // Not JSON at all (an empty file included).
        notJSON,
        unreadable,
        notWritten,
        // Another program kept changing the file between reading and replacing it.
        changedMeanwhile,
        // The server is defined there in a form this writer does not replace (dotted keys, an inline table).
        otherDefinition,
        // A value from the server holds a line break or another control character.
        unsafeValue,
    };

    ConnectionsConfigError(Case kind, QString fileName, QString detail = {})
        : m_case(kind)
        , m_fileName(std::move(fileName))
        , m_detail(std::move(detail)) {}

    [[nodiscard]] Case kind() const { return m_case; }
    [[nodiscard]] const QString& fileName() const { return m_fileName; }

    [[nodiscard]] QString typeName() const override { return QStringLiteral("Connections.ConfigError"); }
    [[nodiscard]] int code() const override { return int(m_case); }
    [[nodiscard]] QString userText() const override;
    [[nodiscard]] QString codeName() const override;

private:
    Case m_case;
    QString m_fileName;
    QString m_detail;
};

} // namespace sorvel::proto

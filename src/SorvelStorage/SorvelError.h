#pragma once

#include <QString>
#include <exception>
#include <memory>

namespace sorvel {

// The one base of every error the system throws. Each concrete error fills what its
// owner defines and leaves the rest empty, so diagnostics can describe any error alike.
class SorvelError : public std::exception {
public:
    ~SorvelError() override = default;

    // Module-qualified type name, e.g. "SorvelAPI.APIError".
    [[nodiscard]] virtual QString typeName() const = 0;
    [[nodiscard]] virtual QString domain() const { return typeName(); }
    [[nodiscard]] virtual int code() const { return 0; }
    // Russian text for the user; may be empty.
    [[nodiscard]] virtual QString userText() const { return {}; }
    // Short snake_case code for diagnostics; may be empty.
    [[nodiscard]] virtual QString codeName() const { return {}; }
    // Text for the journal; defaults to the user text.
    [[nodiscard]] virtual QString traceText() const { return userText(); }
    [[nodiscard]] virtual QString failureReason() const { return {}; }
    [[nodiscard]] virtual QString recoverySuggestion() const { return {}; }
    [[nodiscard]] virtual std::shared_ptr<const SorvelError> underlying() const { return nullptr; }

    const char* what() const noexcept override;

private:
    mutable std::string m_what;
};

// An error from outside the system's own types (a system call, a library), told by its domain and code.
class ForeignError final : public SorvelError {
public:
    ForeignError(QString domain, int code, QString description);

    [[nodiscard]] QString typeName() const override { return QStringLiteral("ForeignError"); }
    [[nodiscard]] QString domain() const override { return m_domain; }
    [[nodiscard]] int code() const override { return m_code; }
    [[nodiscard]] QString userText() const override { return m_description; }

    // An errno value as a POSIX-domain error, with the system's description.
    static ForeignError fromErrno(int error, const QString& context = {});

private:
    QString m_domain;
    int m_code;
    QString m_description;
};

// The journal text of any caught error: a SorvelError's trace text, another exception's what().
QString describe(std::exception_ptr error);
// Whether a caught error, or one it wraps, is a write that found the disk full.
bool isDiskFull(std::exception_ptr error);

} // namespace sorvel

/*
 * Carries which step of the session file failed, with an error number, in the form that
 * SorvelError's callers read. The case picks the code and texts; the number only adds detail.
 */
#pragma once

#include "SorvelStorage/SorvelError.h"

namespace sorvel::proto {

// A failure of the session token file. The code is the system error number where there is one.
class SessionFileError final : public SorvelError {
public:
    // The order matters: code() returns the position, from 0 for readFailed to 4 for
    // unprotectedFile, and codeName() indexes its table by it.
    enum class Case { readFailed, writeFailed, deleteFailed, invalidToken, unprotectedFile };

    explicit SessionFileError(Case kind, int errorNumber = 0)
        : m_case(kind)
        , m_errorNumber(errorNumber) {}

    [[nodiscard]] Case kind() const { return m_case; }
    [[nodiscard]] int errorNumber() const { return m_errorNumber; }

    [[nodiscard]] QString typeName() const override { return QStringLiteral("SessionFileError"); }
    [[nodiscard]] QString domain() const override { return QStringLiteral("SorvelProto.SessionFileError"); }
    [[nodiscard]] int code() const override { return static_cast<int>(m_case); }
    [[nodiscard]] QString userText() const override;
    [[nodiscard]] QString codeName() const override;
    [[nodiscard]] QString traceText() const override;

    // The number counts too: two writeFailed errors with different numbers are unequal.
    friend bool operator==(const SessionFileError& a, const SessionFileError& b) {
        return a.m_case == b.m_case && a.m_errorNumber == b.m_errorNumber;
    }

private:
    Case m_case;
    int m_errorNumber;
};

} // namespace sorvel::proto

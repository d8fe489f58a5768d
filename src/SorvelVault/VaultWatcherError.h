/*
 * One enumerator is the whole state of this error: the text, the numeric code and equality all
 * derive from it.
 */
#pragma once

#include "SorvelStorage/SorvelError.h"

namespace sorvel::vault {

// Why a folder watch could not start; owners show the description to the user.
class VaultWatcherError final : public SorvelError {
public:
    enum class Kind { invalidRoot, createFailed, startFailed, busy };

    explicit VaultWatcherError(Kind kind)
        : m_kind(kind) {}

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] QString errorDescription() const;

    [[nodiscard]] QString typeName() const override {
        return QStringLiteral("SorvelVault.VaultWatcherError");
    }
    // The code is the enumerator's position, from 0 for invalidRoot to 3 for busy, so reordering
    // the kinds changes the reported numbers.
    [[nodiscard]] int code() const override { return int(m_kind); }
    [[nodiscard]] QString userText() const override { return errorDescription(); }

    friend bool operator==(const VaultWatcherError& a, const VaultWatcherError& b) {
        return a.m_kind == b.m_kind;
    }

private:
    Kind m_kind;
};

} // namespace sorvel::vault

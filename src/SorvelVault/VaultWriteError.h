#pragma once

#include "SorvelStorage/SorvelError.h"

namespace sorvel::vault {

// The one error of the write-once note writer, with the Russian text the callers' notices show
// and a snake_case code for their diagnostics.
class VaultWriteError final : public SorvelError {
public:
    enum class Kind {
        permissionDenied,
        rootUnavailable,
        ioFailure,
        // An entity id that could reach a settings key as more than one name.
        invalidEntityID,
    };

    static VaultWriteError permissionDenied(QString path) { return {Kind::permissionDenied, std::move(path)}; }
    static VaultWriteError rootUnavailable(QString path, QString reason) {
        return {Kind::rootUnavailable, std::move(path), std::move(reason)};
    }
    static VaultWriteError ioFailure(QString path, QString reason) {
        return {Kind::ioFailure, std::move(path), std::move(reason)};
    }
    static VaultWriteError invalidEntityID(QString entityID) { return {Kind::invalidEntityID, std::move(entityID)}; }

    [[nodiscard]] Kind kind() const { return m_kind; }
    // The folder or file that failed (the entity id for invalidEntityID).
    [[nodiscard]] const QString& path() const { return m_path; }
    // The system's description of the cause; empty for permissionDenied.
    [[nodiscard]] const QString& reason() const { return m_reason; }

    [[nodiscard]] QString errorDescription() const;
    [[nodiscard]] QString errorKind() const;

    [[nodiscard]] QString typeName() const override { return QStringLiteral("SorvelVault.VaultWriteError"); }
    [[nodiscard]] int code() const override { return int(m_kind); }
    [[nodiscard]] QString userText() const override { return errorDescription(); }
    [[nodiscard]] QString codeName() const override { return errorKind(); }

    friend bool operator==(const VaultWriteError& a, const VaultWriteError& b) {
        return a.m_kind == b.m_kind && a.m_path == b.m_path && a.m_reason == b.m_reason;
    }

private:
    VaultWriteError(Kind kind, QString path, QString reason = {})
        : m_kind(kind)
        , m_path(std::move(path))
        , m_reason(std::move(reason)) {}

    Kind m_kind;
    QString m_path;
    QString m_reason;
};

} // namespace sorvel::vault

/*
 * Holds a kind, the path or name it concerns and, for I/O failures, a detail. Errors are made
 * through the named factories, since the constructor is private, and read through the SorvelError
 * overrides, which pass on to errorDescription and errorKind.
 */
#pragma once

#include "SorvelStorage/SorvelError.h"

namespace sorvel::vault {

// The one error of every notes-folder file operation, with the Russian text the notes screen
// shows and a snake_case code for diagnostics.
class VaultFileError final : public SorvelError {
public:
    // The order is part of the behaviour: code() returns the position, from 0 for notFound to 6
    // for ioFailure. A kind inserted in the middle would shift the codes of those after it, so a
    // new one belongs at the end.
    enum class Kind {
        notFound,
        permissionDenied,
        nameTaken,
        invalidName,
        invalidDestination,
        notReadableText,
        ioFailure,
    };

    static VaultFileError notFound(QString path) { return {Kind::notFound, std::move(path)}; }
    static VaultFileError permissionDenied(QString path) { return {Kind::permissionDenied, std::move(path)}; }
    static VaultFileError nameTaken(QString name) { return {Kind::nameTaken, std::move(name)}; }
    static VaultFileError invalidName(QString name) { return {Kind::invalidName, std::move(name)}; }
    static VaultFileError invalidDestination(QString path) {
        return {Kind::invalidDestination, std::move(path)};
    }
    static VaultFileError notReadableText(QString path) { return {Kind::notReadableText, std::move(path)}; }
    // The one factory that takes a detail, which ends up at the close of the user's text.
    static VaultFileError ioFailure(QString path, QString detail) {
        return {Kind::ioFailure, std::move(path), std::move(detail)};
    }

    [[nodiscard]] Kind kind() const { return m_kind; }
    // The path or the name the case carries.
    [[nodiscard]] const QString& subject() const { return m_subject; }
    // Empty for errors made by the other factories.
    [[nodiscard]] const QString& detail() const { return m_detail; }

    [[nodiscard]] QString errorDescription() const;
    [[nodiscard]] QString errorKind() const;

    [[nodiscard]] QString typeName() const override { return QStringLiteral("SorvelVault.VaultFileError"); }
    [[nodiscard]] int code() const override { return int(m_kind); }
    [[nodiscard]] QString userText() const override { return errorDescription(); }
    [[nodiscard]] QString codeName() const override { return errorKind(); }

    // Compares the detail too: two I/O failures on the same path with different details are not
    // equal.
    friend bool operator==(const VaultFileError& a, const VaultFileError& b) {
        return a.m_kind == b.m_kind && a.m_subject == b.m_subject && a.m_detail == b.m_detail;
    }

private:
    // Not explicit, because the factories return braced lists that convert through it.
    VaultFileError(Kind kind, QString subject, QString detail = {})
        : m_kind(kind)
        , m_subject(std::move(subject))
        , m_detail(std::move(detail)) {}

    Kind m_kind;
    QString m_subject;
    QString m_detail;
};

} // namespace sorvel::vault

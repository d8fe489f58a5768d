#pragma once

#include <QDateTime>
#include <QStringList>
#include <QTimeZone>

namespace sorvel::vault {

// A folder inside the notes root, as folder names outermost first, with the two layouts of
// generated notes ("Meetings/yyyy-MM-dd" and "Imports/<name>").
struct VaultFolder {
    // Each component must be one plain folder name: empty, ".", "..", a slash, NUL or another
    // control character throws VaultFileError::invalidName, so no folder can leave the root.
    explicit VaultFolder(QStringList components = {});

    static const QString meetingsRoot;
    static const QString importsRoot;

    static VaultFolder meetings(const QDateTime& date, const QTimeZone& timeZone);
    static VaultFolder imports(const QString& name);

    [[nodiscard]] const QStringList& components() const { return m_components; }
    [[nodiscard]] QString relativePath() const;
    [[nodiscard]] QString url(const QString& root) const;

    friend bool operator==(const VaultFolder&, const VaultFolder&) = default;

private:
    QStringList m_components;
};

} // namespace sorvel::vault

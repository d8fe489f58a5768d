/*
 * Builds the path of a folder below the notes root from names that the constructor has checked.
 * meetings and imports prepare their names and then pass through that same constructor, so
 * relativePath and url can join the parts without checking again.
 */
#include "VaultFolder.h"

#include "VaultFileError.h"
#include "VaultFileName.h"

#include <QDir>
#include <QLocale>

namespace sorvel::vault {
namespace {

bool isPlainFolderName(const QString& component) {
    if (component.isEmpty() || component == QLatin1String(".") || component == QLatin1String(".."))
        return false;
    for (const QChar c : component) {
        if (c == QLatin1Char('/') || c.category() == QChar::Other_Control) return false;
    }
    return true;
}

} // namespace

const QString VaultFolder::meetingsRoot = QStringLiteral("Meetings");
const QString VaultFolder::importsRoot = QStringLiteral("Imports");

VaultFolder::VaultFolder(QStringList components)
    : m_components(std::move(components)) {
    for (const QString& component : m_components)
        if (!isPlainFolderName(component)) throw VaultFileError::invalidName(component);
}

// The zone decides the day: 23:30 UTC on 31 December falls in the folder of 1 January for UTC+3.
VaultFolder VaultFolder::meetings(const QDateTime& date, const QTimeZone& timeZone) {
    // Gregorian digits whatever the user's locale.
    const QString day = QLocale::c().toString(date.toTimeZone(timeZone).date(), QStringLiteral("yyyy-MM-dd"));
    return VaultFolder({meetingsRoot, day});
}

// sanitize turns slashes into spaces and strips outer dots, so "a/b" gives "Imports/a b" and the
// constructor's check passes.
VaultFolder VaultFolder::imports(const QString& name) {
    return VaultFolder({importsRoot, VaultFileName::sanitize(name, QStringLiteral("Документ"))});
}

QString VaultFolder::relativePath() const {
    return m_components.join(QLatin1Char('/'));
}

// Without components this is the root itself, less its trailing slashes.
QString VaultFolder::url(const QString& root) const {
    QString path = root;
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    for (const QString& component : m_components)
        path += (path == QLatin1String("/") ? QString() : QStringLiteral("/")) + component;
    return path;
}

} // namespace sorvel::vault

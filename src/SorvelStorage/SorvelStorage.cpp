#include "SorvelStorage.h"

#include "AppInfo.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace sorvel::storage {
namespace {

QString envFolder(const char* name, const QString& fallbackUnderHome) {
    const QString value = qEnvironmentVariable(name);
    // The XDG rules ignore relative values.
    if (!value.isEmpty() && QDir::isAbsolutePath(value)) return QDir::cleanPath(value);
    return Xdg::home() + QLatin1Char('/') + fallbackUnderHome;
}

} // namespace

QString Xdg::home() {
    const QString home = qEnvironmentVariable("HOME");
    return home.isEmpty() ? QDir::homePath() : QDir::cleanPath(home);
}
QString Xdg::dataHome() {
    return envFolder("XDG_DATA_HOME", QStringLiteral(".local/share"));
}
QString Xdg::stateHome() {
    return envFolder("XDG_STATE_HOME", QStringLiteral(".local/state"));
}
QString Xdg::configHome() {
    return envFolder("XDG_CONFIG_HOME", QStringLiteral(".config"));
}
QString Xdg::documents() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return documents.isEmpty() ? home() + QStringLiteral("/Documents") : documents;
}

std::optional<SorvelStorage> SorvelStorage::fromRawValue(const QString& raw) {
    if (raw == QLatin1String("production")) return SorvelStorage(production);
    if (raw == QLatin1String("beta")) return SorvelStorage(beta);
    return std::nullopt;
}

std::optional<SorvelStorage> SorvelStorage::fromBundleIdentifier(const std::optional<QString>& identifier) {
    if (!identifier) return std::nullopt;
    if (*identifier == QLatin1String(productionBundleIdentifier)) return SorvelStorage(production);
    if (*identifier == QLatin1String(betaBundleIdentifier)) return SorvelStorage(beta);
    return std::nullopt;
}

SorvelStorage SorvelStorage::current() {
    static const SorvelStorage value = resolve(QStringLiteral(SORVEL_APP_ID), AppInfo::executablePath());
    return value;
}

SorvelStorage SorvelStorage::resolve(const std::optional<QString>& bundleIdentifier,
                                     const std::optional<QString>& executablePath) {
    if (auto flavour = fromBundleIdentifier(bundleIdentifier)) return *flavour;
    const auto prefix = enclosingApplication(executablePath);
    if (!prefix) return production;
    const auto info = AppInfo::readDictionary(AppInfo::infoPathUnder(*prefix));
    if (!info) return production;
    const QVariant identifier = info->value(QStringLiteral("CFBundleIdentifier"));
    if (identifier.typeId() != QMetaType::QString) return production;
    return fromBundleIdentifier(identifier.toString()).value_or(production);
}

std::optional<QString> SorvelStorage::enclosingApplication(const std::optional<QString>& executablePath) {
    if (!executablePath || executablePath->isEmpty()) return std::nullopt;
    QString current = QDir::cleanPath(QFileInfo(*executablePath).absoluteFilePath());
    while (current != QLatin1String("/") && !current.isEmpty()) {
        current = QFileInfo(current).path();
        if (QFileInfo::exists(AppInfo::infoPathUnder(current))) return current;
    }
    return std::nullopt;
}

QString SorvelStorage::sharedDirectory() {
    return Xdg::dataHome() + QStringLiteral("/Sorvel");
}

QString SorvelStorage::rawValue() const {
    return m_value == production ? QStringLiteral("production") : QStringLiteral("beta");
}

QString SorvelStorage::bundleIdentifier() const {
    return QLatin1String(m_value == production ? productionBundleIdentifier : betaBundleIdentifier);
}

QString SorvelStorage::dataDirectory() const {
    return Xdg::dataHome() +
           (m_value == production ? QStringLiteral("/Sorvel") : QStringLiteral("/Sorvel Beta"));
}

QString SorvelStorage::logsDirectory() const {
    return Xdg::stateHome() + (m_value == production ? QStringLiteral("/SorvelProto/Logs")
                                                     : QStringLiteral("/SorvelProto Beta/Logs"));
}

QString SorvelStorage::defaultNotesDirectory(const QString& documentsDirectory) const {
    return QDir::cleanPath(documentsDirectory) +
           (m_value == production ? QStringLiteral("/SORVEL") : QStringLiteral("/SORVEL Beta"));
}

QString SorvelStorage::defaultNotesDirectory() const {
    return defaultNotesDirectory(Xdg::documents());
}

QString SorvelStorage::suiteName(const QString& area) const {
    return bundleIdentifier() + QLatin1Char('.') + area;
}

QString SorvelStorage::keychainService(const QString& base) const {
    return m_value == production ? base : base + QStringLiteral(".beta");
}

QString SorvelStorage::mcpServerName() const {
    return m_value == production ? QStringLiteral("sorvel") : QStringLiteral("sorvel-dev");
}

} // namespace sorvel::storage

#pragma once

#include <QString>
#include <optional>

namespace sorvel::storage {

// The running flavour (release or beta) and every per-flavour location and name, so the two
// flavours installed side by side never share data, logs, preferences or keyring items.
// Composes names only: it creates no folder and checks no file.
class SorvelStorage {
public:
    enum Value { production, beta };

    static constexpr const char* productionBundleIdentifier = "company.dumo.sorvel";
    static constexpr const char* betaBundleIdentifier = "company.dumo.sorvel.beta";

    constexpr SorvelStorage(Value value)
        : m_value(value) {}

    static std::optional<SorvelStorage> fromRawValue(const QString& raw);
    // Exact, case-sensitive match of one of the two identifiers; anything else gives nothing.
    static std::optional<SorvelStorage> fromBundleIdentifier(const std::optional<QString>& identifier);

    // The running process's flavour, computed once from the compiled-in identifier and the
    // executable's install tree.
    static SorvelStorage current();
    // A known identifier decides; otherwise the Info.json of the install tree around the
    // executable does; every doubtful case is production.
    static SorvelStorage resolve(const std::optional<QString>& bundleIdentifier,
                                 const std::optional<QString>& executablePath);
    // The install prefix around an executable: the nearest folder above it holding
    // share/sorvel/Info.json (bin/.. or libexec/sorvel/../..). Stands in for the ".app" walk.
    static std::optional<QString> enclosingApplication(const std::optional<QString>& executablePath);

    // Shared by both flavours on purpose (large model files).
    static QString sharedDirectory();

    [[nodiscard]] Value value() const { return m_value; }
    [[nodiscard]] QString rawValue() const;
    [[nodiscard]] QString bundleIdentifier() const;
    [[nodiscard]] QString dataDirectory() const;
    [[nodiscard]] QString logsDirectory() const;
    [[nodiscard]] QString defaultNotesDirectory(const QString& documentsDirectory) const;
    [[nodiscard]] QString defaultNotesDirectory() const;
    [[nodiscard]] QString suiteName(const QString& area) const;
    [[nodiscard]] QString keychainService(const QString& base) const;
    [[nodiscard]] QString mcpServerName() const;

    friend constexpr bool operator==(SorvelStorage, SorvelStorage) = default;

private:
    Value m_value;
};

// XDG base folders, read from the environment at every call so tests can move them.
namespace Xdg {
QString home();
QString dataHome();
QString stateHome();
QString configHome();
QString documents();
} // namespace Xdg

} // namespace sorvel::storage

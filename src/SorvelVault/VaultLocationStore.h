#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace sorvel::vault {

// Where the notes root is: a client of three functions, each safe to call from any thread.
struct VaultLocationStore {
    // The root now in force, an absolute folder path.
    std::function<QString()> rootURL;
    std::function<void(const QString& path)> setRootURL;
    // Forgets the choice, so the default root is in force again.
    std::function<void()> resetToDefault;

    static constexpr const char* rootPathKey = "sorvel.vault.root.path";
    // "company.dumo.sorvel.vault", or "company.dumo.sorvel.beta.vault" in the beta flavour.
    static QString suiteName();
    // The documents folder (the XDG one, which may be localised) + "SORVEL" or "SORVEL Beta".
    static QString defaultRootURL(const QString& documentsDirectory);
    static QString defaultRootURL();

    // The store over the settings suite (the notes folder's own unless another is named), read at
    // every call; nothing is checked or created. A leading "~" of the stored path is expanded.
    static VaultLocationStore live(const std::optional<QString>& suite = std::nullopt,
                                   const std::optional<QString>& defaultRoot = std::nullopt);
    // An in-memory store that starts at the path and goes back to it on reset.
    static VaultLocationStore fixed(const QString& path);
};

} // namespace sorvel::vault

/*
 * Supplies the notes root through three functions that share one locked box. live keeps the choice
 * in the settings and falls back to a default root, while fixed keeps it in memory. Copies of a
 * store share the box, so a change made through one is seen by the others.
 */
#include "VaultLocationStore.h"

#include "SorvelStorage/SorvelStorage.h"
#include "SorvelStorage/UserDefaults.h"

#include <QDir>
#include <QFileInfo>
#include <memory>
#include <mutex>
#include <pwd.h>
#include <unistd.h>

namespace sorvel::vault {
namespace {

// Held by shared_ptr, because std::function needs copyable captures and a mutex cannot be copied.
struct VaultDefaultsBox {
    QString suite;
    std::mutex lock;
};

struct VaultURLBox {
    QString storage;
    std::mutex lock;
};

std::optional<QString> homeOfUser(const QString& user) {
    if (user.isEmpty()) return storage::Xdg::home();
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // An unknown user gives a zero result with `found` left null, hence both tests. pw_dir points
    // into `buffer`, so it is copied out before the function returns.
    if (::getpwnam_r(user.toLocal8Bit().constData(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        !found)
        return std::nullopt;
    return QString::fromLocal8Bit(found->pw_dir);
}

// "~" and "~/x" name the user's home, "~anna/x" that user's; an unknown user stays as written.
QString expandTilde(const QString& path) {
    if (!path.startsWith(QLatin1Char('~'))) return path;
    const qsizetype slash = path.indexOf(QLatin1Char('/'));
    // For "~anna/x" the slash is at 5, so four characters, "anna", are taken; without a slash, -1
    // takes the rest.
    const QString user = path.mid(1, slash < 0 ? -1 : slash - 1);
    const auto home = homeOfUser(user);
    if (!home) return path;
    return slash < 0 ? *home : QDir::cleanPath(*home + path.mid(slash));
}

} // namespace

QString VaultLocationStore::suiteName() {
    // The name is worked out at the first call and kept for the life of the process.
    static const QString name = storage::SorvelStorage::current().suiteName(QStringLiteral("vault"));
    return name;
}

QString VaultLocationStore::defaultRootURL(const QString& documentsDirectory) {
    return storage::SorvelStorage::current().defaultNotesDirectory(documentsDirectory);
}

QString VaultLocationStore::defaultRootURL() {
    return defaultRootURL(storage::Xdg::documents());
}

VaultLocationStore VaultLocationStore::live(const std::optional<QString>& suite,
                                            const std::optional<QString>& defaultRoot) {
    auto box = std::make_shared<VaultDefaultsBox>();
    box->suite = suite.value_or(suiteName());
    // The default is settled here, when the store is made, while the stored choice is looked up at
    // each call.
    const QString fallback = defaultRoot.value_or(defaultRootURL());
    const QString key = QLatin1String(rootPathKey);
    return {
        [box, fallback, key] {
            QString stored;
            {
                std::lock_guard guard(box->lock);
                const QVariant value = UserDefaults::suite(box->suite)->value(key);
                // A value of another type counts as no choice, as does a blank string below.
                if (value.typeId() == QMetaType::QString) stored = value.toString();
            }
            stored = stored.trimmed();
            return stored.isEmpty() ? fallback : expandTilde(stored);
        },
        [box, key](const QString& path) {
            std::lock_guard guard(box->lock);
            // A relative path is resolved against the current directory now, so a later change of
            // directory does not move the root.
            UserDefaults::suite(box->suite)
                ->setValue(key, QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
        },
        [box, key] {
            std::lock_guard guard(box->lock);
            UserDefaults::suite(box->suite)->remove(key);
        },
    };
}

// The box holds the current path and the reset function its own copy of the first one, so reset
// works after many changes.
VaultLocationStore VaultLocationStore::fixed(const QString& path) {
    auto box = std::make_shared<VaultURLBox>();
    box->storage = path;
    return {
        [box] {
            std::lock_guard guard(box->lock);
            return box->storage;
        },
        [box](const QString& next) {
            std::lock_guard guard(box->lock);
            box->storage = next;
        },
        [box, path] {
            std::lock_guard guard(box->lock);
            box->storage = path;
        },
    };
}

} // namespace sorvel::vault

#pragma once

#include "SorvelStorage/Clock.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <qqmlintegration.h>

class QQmlEngine;
class QJSEngine;

namespace sorvel::vault {
class VaultDirectoryWatcher;
}

namespace sorvel::proto {

// The one folder whose new audio, video and documents are imported without asking, each once it
// has kept its size and date for 5 seconds. Files present when it was chosen are never taken;
// the taken paths are remembered across launches. Main thread only.
class WatchedFolder : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString folder READ folderText NOTIFY folderChanged)
    Q_PROPERTY(bool watching READ watching NOTIFY watchingChanged)
    Q_PROPERTY(QString lastSeen READ lastSeenText NOTIFY lastSeenChanged)
    Q_PROPERTY(QString watchFailure READ watchFailureText NOTIFY watchFailureChanged)

public:
    struct Pending {
        qint64 size = 0;
        QDateTime modified;
        QDateTime since;
    };

    struct Dependencies {
        std::unique_ptr<vault::VaultDirectoryWatcher> watcher;
        std::function<void()> onSweep;
        // The settle time and the timer run on it.
        Clock clock = Clock::monotonic();
        // ImportQueue.shared.add.
        std::function<void(const QStringList&)> hand;
    };

    static constexpr int seenLimit = 1000;

    static WatchedFolder& shared();
    static WatchedFolder* create(QQmlEngine*, QJSEngine*);
    explicit WatchedFolder(Dependencies dependencies, QObject* parent = nullptr);
    ~WatchedFolder() override;

    Q_INVOKABLE void start();
    void stop();
    // Ends the watch and the stored choice ("Не следить"); no file is touched.
    Q_INVOKABLE void forget();
    // The folder panel; its answer goes to choose(path).
    Q_INVOKABLE void choose();
    void choose(const QString& folder);

    [[nodiscard]] const std::optional<QString>& folder() const { return m_folder; }
    [[nodiscard]] QString folderText() const { return m_folder.value_or(QString()); }
    [[nodiscard]] bool watching() const { return m_watching; }
    [[nodiscard]] QString lastSeenText() const { return m_lastSeen.value_or(QString()); }
    [[nodiscard]] QString watchFailureText() const { return m_watchFailure.value_or(QString()); }
    [[nodiscard]] const QSet<QString>& seen() const { return m_seen; }
    [[nodiscard]] bool settling() const { return m_timerRunning; }

    // The accepted files directly in the folder, in listing order.
    [[nodiscard]] QStringList currentFiles() const;
    // One look at the folder, as the watcher's and the timer's callbacks do.
    void sweep();

    // The seen paths to store: those whose files are gone go first, then, only when still over
    // the limit, the ones that sort first; a path still in the folder is never dropped while
    // another could be.
    static QStringList trimmed(const QSet<QString>& seen, const QSet<QString>& present, int limit = seenLimit);

Q_SIGNALS:
    void folderChanged();
    void watchingChanged();
    void lastSeenChanged();
    void watchFailureChanged();

private:
    void seedDocumentsOnce();
    void persistSeen();
    void startSettleWatch();
    void stopSettleWatch();
    QCoro::Task<> settleLoop(quint64 generation, quint64 timer);
    void setWatching(bool watching);
    void setFailure(std::optional<QString> failure);

    Dependencies m_dependencies;
    quint64 m_generation = 0;
    std::optional<QString> m_folder;
    bool m_watching = false;
    std::optional<QString> m_lastSeen;
    std::optional<QString> m_watchFailure;
    QHash<QString, Pending> m_pending;
    bool m_timerRunning = false;
    quint64 m_timer = 0;
    QSet<QString> m_seen;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace sorvel::proto

#pragma once

#include "SorvelDiagnostics/DiagnosticsClient.h"
#include "SorvelProto/Journal/Trace.h"
#include "SorvelStorage/Clock.h"
#include "Updates/UpdateRecords.h"
#include "Updates/UpdateWord.h"

#include <QObject>
#include <QSettings>
#include <QtQml/qqmlregistration.h>
#include <memory>

class QQmlEngine;
class QJSEngine;

namespace sorvel::proto {

// Turns an update offer into a verified package waiting in the cache folder: downloads it or
// re-checks a cached one, remembers failures, and says what happened. Main thread only.
class UpdateDownload : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using Trigger = UpdateTrigger;
    using Failure = UpdateFailure;
    using Inspected = UpdateInspected;
    using Placement = UpdatePlacement;
    using Staged = UpdateStaged;
    using Relaunch = UpdateRelaunch;
    using Package = UpdatePackage;
    using Installer = UpdateInstaller;

    struct Ready {
        QString version;
        qint64 build = 0;
        QString image;
        bool operator==(const Ready&) const = default;
    };
    struct Phase {
        enum class Case { idle, downloading, verifying, ready, failed };
        Case which = Case::idle;
        std::optional<double> fraction;
        std::optional<Ready> ready;
        std::optional<UpdateFailure> failure;
        bool operator==(const Phase&) const = default;
    };
    enum class Offer { download, downloading, verifying, install, installing, retry };
    struct Line {
        QString text;
        std::optional<Offer> offer;
    };

    struct Bindings {
        Package package;
        QString folder;
        std::function<qint64()> currentBuild;
        std::function<std::unique_ptr<QSettings>()> defaults;
        Clock clock;
        std::function<void(const QString&)> notify;
        std::function<void(const QString& title, const QString& detail)> announce;
        std::function<void(Trace::Kind, const QString&)> journal;
        diagnostics::DiagnosticsClient diagnostics;
        Installer installer;
        // The running system's version that an update's minimum is read against.
        std::function<QString()> systemVersion;
    };

    static UpdateDownload& shared();
    static UpdateDownload* create(QQmlEngine*, QJSEngine*);
    explicit UpdateDownload(Bindings bindings, QObject* parent = nullptr);
    ~UpdateDownload() override;

    static Bindings live();
    // $XDG_CACHE_HOME/<application id>/Updates
    static QString cacheFolder();
    // "SORVEL-<build>.sorvelpkg"
    static QString imageName(qint64 build);

    [[nodiscard]] const Phase& phase() const { return m_phase; }
    [[nodiscard]] const std::optional<UpdateWord>& target() const { return m_target; }
    [[nodiscard]] bool working() const { return m_working; }
    [[nodiscard]] bool installing() const { return m_installing; }
    [[nodiscard]] bool replacing() const { return m_replacing; }
    [[nodiscard]] const Installer& installer() const { return m_bindings.installer; }

    [[nodiscard]] Line line(const UpdateStand& stand, const QString& standLine) const;
    // Starts or queues a preparation; true when one runs now (this or an earlier one).
    bool prepare(const UpdateWord& word, Trigger trigger);
    bool retry();
    void removeStale();

    // The cached packages as (path, build), in the folder's order.
    [[nodiscard]] QList<std::pair<QString, qint64>> cached() const;

    // The ready update when it is not the one handed over for a manual install.
    [[nodiscard]] std::optional<Ready> pendingInstall() const;
    [[nodiscard]] std::optional<qint64> openedBuild() const { return m_openedBuild; }
    // Installs the ready update now: stages, checks, exchanges, starts the relaunch and quits.
    QCoro::Task<> install();
    Q_INVOKABLE void startInstall();
    // While the application quits: the ready update exchanged for the running copy, if it can be.
    void installOnQuit();
    // At launch: the outcome of the last installation, and the previous copy to the Trash.
    void finishInstall();
    // Once: installOnQuit when the application is about to quit.
    void watchQuit();

Q_SIGNALS:
    void changed();

private:
    struct Obtained {
        Ready ready;
        bool downloaded = false;
    };
    QCoro::Task<> run(UpdateWord word, Trigger trigger);
    QCoro::Task<Obtained> obtain(UpdateWord word);
    void accept(const Inspected& inspected) const;
    void fail(const UpdateFailure& failure, const UpdateWord& word, Trigger trigger);
    void report(const UpdateFailure& failure, const QString& trigger) const;
    std::optional<QDateTime> blockedUntil(qint64 build) const;
    // Forgets the build found to need another system once the system is another one.
    void forgetUnsupportedOnNewSystem() const;
    void setPhase(Phase phase);
    void removeOthers(const QString& keep) const;
    QCoro::Task<bool> recheck(Ready ready);
    void postpone(const Ready& ready, const QString& reason);
    void openInstalled(const QString& location);
    void handOver(const Ready& ready, const QString& kind, bool ours, const QString& text);
    void replaceBadImage(const Ready& ready, const UpdateFailure& failure);
    void installFailed(const QString& kind) const;
    void closeInstall();
    void setInstalling(bool installing);
    void setReplacing(bool replacing);

    Bindings m_bindings;
    Phase m_phase;
    std::optional<UpdateWord> m_target;
    std::optional<UpdateWord> m_running;
    std::optional<std::pair<UpdateWord, Trigger>> m_pending;
    bool m_working = false;
    bool m_installing = false;
    bool m_replacing = false;
    std::optional<qint64> m_openedBuild;
    bool m_quitWatched = false;
};

} // namespace sorvel::proto

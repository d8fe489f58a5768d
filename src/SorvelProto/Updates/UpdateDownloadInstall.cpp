// Installing the ready update: at once with a relaunch, or while the application quits, and the
// report at the next launch.

#include "Platform/Process/ChildStarts.h"
#include "SorvelProto/Journal/Trace.h"
#include "SorvelStorage/Async/Detach.h"
#include "SorvelStorage/UserDefaults.h"
#include "Updates/UpdateDownload.h"
#include "Updates/UpdateInstall.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QPointer>

namespace sorvel::proto {
namespace {

const QString installedKey = QStringLiteral("sorvel.proto.update.installed");
const QString notInPlace = QStringLiteral("Не получилось поставить обновление само, старая версия на месте.");

QString describe(const std::exception& error) {
    if (const auto* swap = dynamic_cast<const UpdateInstall::SwapError*>(&error))
        return QStringLiteral("ошибка системы ") + QString::number(swap->code());
    return QStringLiteral("ошибка системы");
}

UpdateFailure asFailure(std::exception_ptr error, UpdateFailure fallback) {
    try {
        std::rethrow_exception(error);
    } catch (const UpdateFailure& failure) {
        return failure;
    } catch (...) {
        return fallback;
    }
}

// (kind, why) of a staging on quit that did not finish.
std::pair<QString, QString> quitFailure(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const UpdateInstall::StageTimeout&) {
        return {QStringLiteral("timeout"), QStringLiteral("не уложилась в 20 с")};
    } catch (...) {
        const UpdateFailure failure = asFailure(std::current_exception(), UpdateFailure::storage());
        return {failure.kind(), failure.trace()};
    }
}

} // namespace

std::optional<UpdateDownload::Ready> UpdateDownload::pendingInstall() const {
    if (m_phase.which != Phase::Case::ready) return std::nullopt;
    if (m_openedBuild && *m_openedBuild == m_phase.ready->build) return std::nullopt;
    return m_phase.ready;
}

void UpdateDownload::setInstalling(bool installing) {
    if (m_installing == installing) return;
    m_installing = installing;
    Q_EMIT changed();
}

void UpdateDownload::setReplacing(bool replacing) {
    if (m_replacing == replacing) return;
    m_replacing = replacing;
    Q_EMIT changed();
}

void UpdateDownload::installFailed(const QString& kind) const {
    m_bindings.diagnostics.warning(QStringLiteral("updates.install_failed"), QStringLiteral("Update install did not complete."),
                                   {{QStringLiteral("error_kind"), kind}});
}

void UpdateDownload::startInstall() {
    async::detach(install(), QStringLiteral("обновления: установка"), this);
}

void UpdateDownload::closeInstall() {
    setInstalling(false);
    setReplacing(false);
    if (m_pending && !m_working) {
        const auto [word, trigger] = *m_pending;
        m_pending.reset();
        prepare(word, trigger);
    }
}

void UpdateDownload::postpone(const Ready& ready, const QString& reason) {
    m_bindings.journal(Trace::Kind::state, QStringLiteral("обновления: установка ") + ready.version + QStringLiteral(" отложена - ") + reason);
    m_bindings.notify(reason);
}

QCoro::Task<bool> UpdateDownload::recheck(Ready ready) {
    QPointer<UpdateDownload> self(this);
    std::optional<UpdateFailure> failure;
    if (QFileInfo::exists(ready.image)) {
        try {
            auto verifying = m_bindings.package.verifyImage(ready.image);
            co_await std::move(verifying);
            co_return true;
        } catch (...) {
            failure = asFailure(std::current_exception(), UpdateFailure::verification());
        }
    } else {
        failure = UpdateFailure::storage();
    }
    if (!self) co_return false;
    const bool gone = failure->which() == UpdateFailure::Case::storage;
    m_bindings.journal(Trace::Kind::failure, QStringLiteral("обновления: копия %1 перед установкой - ").arg(ready.build) +
                                                 (gone ? QStringLiteral("пропала") : failure->trace()) + QStringLiteral(", качаю заново"));
    if (!gone) report(*failure, QStringLiteral("install"));
    QFile::remove(ready.image);
    setPhase({});
    if (m_target) prepare(*m_target, Trigger::button);
    co_return false;
}

void UpdateDownload::replaceBadImage(const Ready& ready, const UpdateFailure& failure) {
    installFailed(failure.kind());
    QFile::remove(ready.image);
    setPhase({});
    m_bindings.notify(QStringLiteral("Скачанное обновление не прошло проверку, скачиваю его заново."));
    if (m_target) prepare(*m_target, Trigger::button);
}

void UpdateDownload::handOver(const Ready& ready, const QString& kind, bool ours, const QString& text) {
    installFailed(kind);
    m_bindings.journal(ours ? Trace::Kind::failure : Trace::Kind::state,
                       QStringLiteral("обновления: ") + ready.version + QStringLiteral(" придётся ставить вручную - ") + kind);
    if (m_bindings.package.open(ready.image)) {
        m_openedBuild = ready.build;
        Q_EMIT changed();
        m_bindings.notify(text + QStringLiteral(" Показал пакет в файловом менеджере — закройте SORVEL и поставьте новую версию из него."));
        m_bindings.announce(QStringLiteral("Обновление ") + ready.version + QStringLiteral(": поставьте вручную"),
                            QStringLiteral("Закройте SORVEL и поставьте новую версию из показанного пакета."));
        return;
    }
    m_bindings.journal(Trace::Kind::failure, QStringLiteral("обновления: образ ") + ready.version + QStringLiteral(" не открылся"));
    m_bindings.notify(QStringLiteral("Не получилось открыть скачанное обновление."));
}

void UpdateDownload::openInstalled(const QString& location) {
    const UpdateInstaller& installer = m_bindings.installer;
    m_bindings.journal(Trace::Kind::action, QStringLiteral("обновления: в папке программ уже эта версия или новее - перезапускаюсь в неё"));
    const auto relaunch = installer.startRelaunch(location);
    if (relaunch && (*relaunch)->running()) {
        setReplacing(true);
        if (installer.quit()) return;
        (*relaunch)->stop();
    }
    m_bindings.notify(QStringLiteral("Откройте SORVEL из меню приложений: там уже стоит эта версия или новее."));
}

QCoro::Task<> UpdateDownload::install() {
    if (m_phase.which != Phase::Case::ready || m_installing) co_return;
    QPointer<UpdateDownload> self(this);
    setInstalling(true);
    struct Close {
        QPointer<UpdateDownload> self;
        ~Close() {
            if (self) self->closeInstall();
        }
    } close{self};
    const Ready ready = *m_phase.ready;
    const UpdateInstaller& installer = m_bindings.installer;
    if (const std::optional<QString> reason = installer.busy()) {
        postpone(ready, *reason);
        co_return;
    }
    const UpdatePlacement placement = installer.placement(ready.build);
    if (placement.which == UpdatePlacement::Case::alreadyInstalled) {
        openInstalled(placement.location);
        co_return;
    }
    auto checking = recheck(ready);
    const bool fine = co_await std::move(checking);
    if (!self || !fine) co_return;
    if (placement.which == UpdatePlacement::Case::readOnly) {
        handOver(ready, QStringLiteral("read_only"), false,
                 QStringLiteral("SORVEL запущен не из папки программ, а записать в папку программ нет прав."));
        co_return;
    }
    if (placement.which == UpdatePlacement::Case::noPermission) {
        handOver(ready, QStringLiteral("permissions"), false, QStringLiteral("Нет прав заменить SORVEL в этой папке."));
        co_return;
    }
    const bool fresh = placement.which == UpdatePlacement::Case::fresh;
    const QString target = placement.location;
    setReplacing(true);
    if (target != installer.running())
        m_bindings.journal(Trace::Kind::state, QStringLiteral("обновления: SORVEL запущен не из папки программ - ставлю ") + ready.version +
                                                   QStringLiteral(" в папку программ"));
    try {
        m_bindings.package.ensureSpace(QFileInfo(target).absolutePath());
    } catch (...) {
        installFailed(QStringLiteral("space"));
        m_bindings.journal(Trace::Kind::state, QStringLiteral("обновления: для установки ") + ready.version + QStringLiteral(" не хватает места"));
        m_bindings.notify(UpdateFailure::space().reason());
        co_return;
    }
    const QString named = QStringLiteral("%1 (%2)").arg(ready.version).arg(ready.build);
    m_bindings.journal(Trace::Kind::action, QStringLiteral("обновления: ставлю ") + named);
    UpdateStaged staged;
    try {
        auto staging = installer.stage(ready.image, target);
        staged = co_await std::move(staging);
    } catch (...) {
        const UpdateFailure failure = asFailure(std::current_exception(), UpdateFailure::storage());
        if (!self) co_return;
        m_bindings.journal(Trace::Kind::failure, QStringLiteral("обновления: копия ") + ready.version +
                                                     QStringLiteral(" не подготовилась - ") + failure.trace());
        using Case = UpdateFailure::Case;
        if (failure.which() == Case::signature || failure.which() == Case::verification || failure.which() == Case::version ||
            failure.which() == Case::system)
            replaceBadImage(ready, failure);
        else
            handOver(ready, failure.kind(), true, notInPlace);
        co_return;
    }
    if (!self) co_return;
    try {
        accept(staged.inspected);
    } catch (const UpdateFailure& failure) {
        installer.discard(staged.app);
        m_bindings.journal(Trace::Kind::failure, QStringLiteral("обновления: подготовленная копия не подошла - ") + failure.trace());
        replaceBadImage(ready, failure);
        co_return;
    }
    if (const std::optional<QString> reason = installer.busy()) {
        installer.discard(staged.app);
        postpone(ready, *reason);
        co_return;
    }
    const auto relaunch = installer.startRelaunch(target);
    if (!relaunch || !(*relaunch)->running()) {
        installer.discard(staged.app);
        m_bindings.journal(Trace::Kind::failure, QStringLiteral("обновления: ожидание перезапуска не запустилось"));
        handOver(ready, QStringLiteral("relaunch"), true, notInPlace);
        co_return;
    }
    // From here nothing starts from the install tree until the exchange is undone.
    platform::ChildStarts::block();
    try {
        if (fresh)
            installer.place(staged, target);
        else
            installer.swap(staged, target);
    } catch (const std::exception& error) {
        // Both trees or neither moved: the running one is as it was.
        platform::ChildStarts::unblock();
        (*relaunch)->stop();
        installer.discard(staged.app);
        m_bindings.journal(Trace::Kind::failure, QStringLiteral("обновления: замена ") + ready.version + QStringLiteral(" не вышла - ") + describe(error));
        handOver(ready, fresh ? QStringLiteral("place") : UpdateInstall::kind(error), true, notInPlace);
        co_return;
    }
    {
        QVariantMap record{{QStringLiteral("build"), ready.build}, {QStringLiteral("from"), m_bindings.currentBuild()}};
        if (!fresh) record.insert(QStringLiteral("old"), staged.app);
        auto settings = m_bindings.defaults();
        settings->setValue(installedKey, record);
        UserDefaults::sync(*settings);
    }
    m_bindings.journal(Trace::Kind::action, QStringLiteral("обновления: поставил ") + named + QStringLiteral(", перезапускаюсь"));
    if (installer.quit()) co_return;
    (*relaunch)->stop();
    try {
        // The copies going back are not staged ones: no description.
        if (fresh)
            installer.place(UpdateStaged{target, {}}, staged.app);
        else
            installer.swap(UpdateStaged{staged.app, {}}, target);
    } catch (const std::exception& error) {
        m_bindings.journal(Trace::Kind::failure,
                           QStringLiteral("обновления: выход не случился, прежнюю версию вернуть не вышло - ") + describe(error));
        installFailed(QStringLiteral("quit_stuck"));
        // A copy placed elsewhere leaves the running tree as it was.
        if (fresh) platform::ChildStarts::unblock();
        m_bindings.notify(fresh ? QStringLiteral("Обновление поставлено в папку программ, но SORVEL не перезапустился. Закройте его и "
                                                 "откройте SORVEL из меню приложений.")
                                : QStringLiteral("Обновление поставлено, но SORVEL не перезапустился. Закройте его и откройте снова."));
        co_return;
    }
    // The previous copy is back: starts from it are safe again. (An exchanged copy that could not
    // go back leaves them refused: the tree on disk is no longer the one running.)
    platform::ChildStarts::unblock();
    {
        auto settings = m_bindings.defaults();
        settings->remove(installedKey);
        UserDefaults::sync(*settings);
    }
    installer.discard(staged.app);
    m_bindings.journal(Trace::Kind::failure, QStringLiteral("обновления: выход не случился, прежняя версия на месте"));
    installFailed(QStringLiteral("quit"));
    m_bindings.notify(QStringLiteral("Не получилось перезапустить SORVEL, старая версия на месте. Нажмите «Установить» ещё раз."));
}

void UpdateDownload::installOnQuit() {
    if (m_phase.which != Phase::Case::ready || m_installing) return;
    const Ready ready = *m_phase.ready;
    const UpdateInstaller& installer = m_bindings.installer;
    const QString refused = QStringLiteral("обновления: при выходе ") + ready.version + QStringLiteral(" не ставлю - ");
    if (const std::optional<QString> reason = installer.quitBusy()) {
        m_bindings.journal(Trace::Kind::state, refused + *reason);
        return;
    }
    const QString running = installer.running();
    const UpdatePlacement placement = installer.placement(ready.build);
    if (placement.which != UpdatePlacement::Case::replaceable || placement.location != running) {
        m_bindings.journal(Trace::Kind::state, refused + QStringLiteral("само заменить нельзя, остаётся «Установить»"));
        return;
    }
    try {
        m_bindings.package.ensureSpace(QFileInfo(running).absolutePath());
    } catch (...) {
        m_bindings.journal(Trace::Kind::state, refused + QStringLiteral("не хватает места"));
        installFailed(QStringLiteral("exit_space"));
        return;
    }
    setInstalling(true);
    const QString named = QStringLiteral("%1 (%2)").arg(ready.version).arg(ready.build);
    m_bindings.journal(Trace::Kind::action, QStringLiteral("обновления: SORVEL закрывается - ставлю ") + named);
    std::optional<UpdateStaged> staged;
    std::exception_ptr stageError;
    Trace::busy(QStringLiteral("обновления · копия на выходе"), [&] {
        try {
            staged = installer.stageNow(ready.image, running, 20);
        } catch (...) {
            stageError = std::current_exception();
        }
    });
    if (stageError) {
        const auto [kind, why] = quitFailure(stageError);
        m_bindings.journal(Trace::Kind::failure, QStringLiteral("обновления: при выходе копия ") + ready.version +
                                                     QStringLiteral(" не подготовилась - ") + why);
        installFailed(QStringLiteral("exit_") + kind);
        setInstalling(false);
        return;
    }
    try {
        accept(staged->inspected);
    } catch (const UpdateFailure& failure) {
        installer.discard(staged->app);
        m_bindings.journal(Trace::Kind::failure, QStringLiteral("обновления: при выходе подготовленная копия не подошла - ") + failure.trace());
        installFailed(QStringLiteral("exit_") + failure.kind());
        setInstalling(false);
        return;
    }
    platform::ChildStarts::block();
    try {
        installer.swap(*staged, running);
    } catch (const std::exception& error) {
        platform::ChildStarts::unblock();
        installer.discard(staged->app);
        m_bindings.journal(Trace::Kind::failure, QStringLiteral("обновления: при выходе замена ") + ready.version +
                                                     QStringLiteral(" не вышла - ") + describe(error));
        installFailed(QStringLiteral("exit_") + UpdateInstall::kind(error));
        setInstalling(false);
        return;
    }
    {
        auto settings = m_bindings.defaults();
        settings->setValue(installedKey, QVariantMap{{QStringLiteral("build"), ready.build},
                                                     {QStringLiteral("from"), m_bindings.currentBuild()},
                                                     {QStringLiteral("old"), staged->app}});
        UserDefaults::sync(*settings);
    }
    m_bindings.journal(Trace::Kind::action,
                       QStringLiteral("обновления: при выходе поставил ") + named + QStringLiteral(" - откроется при следующем запуске"));
    setInstalling(false);
}

void UpdateDownload::finishInstall() {
    const QString running = m_bindings.installer.running();
    QVariantMap record;
    {
        auto settings = m_bindings.defaults();
        const QVariant stored = settings->value(installedKey);
        if (!stored.isValid()) {
            if (!running.isEmpty()) UpdateInstall::removeLeftovers(running);
            return;
        }
        record = stored.toMap();
        settings->remove(installedKey);
        UserDefaults::sync(*settings);
    }
    const auto number = [&](const QString& key) {
        const QVariant value = record.value(key);
        bool ok = false;
        const qint64 n = value.toLongLong(&ok);
        return value.typeId() == QMetaType::QString || !ok ? qint64(0) : n;
    };
    const qint64 build = number(QStringLiteral("build"));
    const qint64 from = number(QStringLiteral("from"));
    const qint64 current = m_bindings.currentBuild();
    if (build != current) {
        m_bindings.journal(Trace::Kind::failure, QStringLiteral("обновления: после замены на %1 запустилась сборка %2").arg(build).arg(current));
        installFailed(QStringLiteral("relaunch_old"));
        return;
    }
    m_bindings.journal(Trace::Kind::state, QStringLiteral("обновления: обновление поставлено, сборка %1 → %2").arg(from).arg(build));
    // The application menu shows the new version: its entry, metainfo and icons from the new tree.
    if (!running.isEmpty() && QFileInfo::exists(running + QStringLiteral("/share/sorvel/desktop")) &&
        !UpdateInstall::placeDesktopFiles(running, QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)))
        m_bindings.journal(Trace::Kind::failure, QStringLiteral("обновления: значок и пункт меню приложений не обновились"));
    const QVariant old = record.value(QStringLiteral("old"));
    if (old.typeId() != QMetaType::QString) return;
    const QString path = old.toString();
    // Only a staging folder's tree beside the running install, and only one of ours, goes to the Trash.
    const QString folder = QFileInfo(path).absolutePath();
    const bool ours = QFileInfo(path).fileName() == QLatin1String("SORVEL") &&
                      QFileInfo(folder).fileName().startsWith(QLatin1String(".sorvel-stage-")) &&
                      QFileInfo(folder).absolutePath() == QFileInfo(running).absolutePath() &&
                      UpdateInstall::installedInfo(path).value_or(std::pair{QString(), qint64(0)}).first ==
                          QLatin1String("company.dumo.sorvel");
    if (ours && QFileInfo::exists(path) && !m_bindings.installer.trash(path)) {
        m_bindings.journal(Trace::Kind::failure, QStringLiteral("обновления: прежняя версия не ушла в Корзину"));
        UpdateInstall::removeLeftovers(running, path);
        return;
    }
    if (!running.isEmpty()) UpdateInstall::removeLeftovers(running);
}

void UpdateDownload::watchQuit() {
    if (m_quitWatched) return;
    m_quitWatched = true;
    QPointer<UpdateDownload> self(this);
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, this, [self] {
        if (self) self->installOnQuit();
    });
}

} // namespace sorvel::proto

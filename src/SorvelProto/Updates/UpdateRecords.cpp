/*
 * Words update failures for the user, the diagnostics and the journal, and fills the two sets of
 * operations an installation runs on. live() wires the operations to UpdateBusy, AppInfo and
 * UpdateInstall and passes the built-in key wherever a tree is checked; refusing() fills the same
 * slots with answers that change nothing. The slots depend on one another: placement names the
 * target, staging makes a copy beside that target, and swap or place puts the copy there.
 */
#include "Updates/UpdateRecords.h"

#include "SorvelAPI/APIErrorPresentation.h"
#include "SorvelStorage/AppInfo.h"
#include "Updates/UpdateBusy.h"
#include "Updates/UpdateInstall.h"
#include "Updates/UpdateWindows.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <unistd.h>

namespace sorvel::proto {

QString rawValue(UpdateTrigger trigger) {
    return trigger == UpdateTrigger::button ? QStringLiteral("button") : QStringLiteral("background");
}

// userText() shows this. A status and a missing link read the same here, so status(503) and
// noLink() are told apart only by kind() and trace(). The switch has no default, which lets the
// compiler point at a new case that was given no text.
QString UpdateFailure::reason() const {
    const QString unavailable = QStringLiteral("Сервер обновлений сейчас недоступен.");
    switch (m_case) {
    case Case::transport:
        return api::APIErrorPresentation::transportMessageForCode(m_payload);
    case Case::status:
    case Case::noLink:
        return unavailable;
    case Case::space:
        return QStringLiteral("Для обновления не хватает места на диске.");
    case Case::signature:
        return QStringLiteral("Скачанное обновление не прошло проверку подлинности, ставить его не будем.");
    case Case::verification:
        return QStringLiteral("Не получилось проверить скачанное обновление.");
    case Case::unpack:
        return QStringLiteral("Не получилось открыть скачанное обновление.");
    case Case::version:
        return QStringLiteral("На сервере нет версии новее вашей.");
    case Case::system:
        return QStringLiteral("Новой версии SORVEL нужна более новая система.");
    case Case::storage:
        return QStringLiteral("Не получилось сохранить обновление на диске.");
    }
    return {};
}

// codeName() reports this word. The payload is left out: status(404) and status(503) are both
// "status", and the number has to come from payload() or trace().
QString UpdateFailure::kind() const {
    switch (m_case) {
    case Case::transport: return QStringLiteral("transport");
    case Case::status: return QStringLiteral("status");
    case Case::noLink: return QStringLiteral("no_link");
    case Case::space: return QStringLiteral("space");
    case Case::signature: return QStringLiteral("signature");
    case Case::verification: return QStringLiteral("verification");
    case Case::unpack: return QStringLiteral("unpack");
    case Case::version: return QStringLiteral("version");
    case Case::system: return QStringLiteral("system");
    case Case::storage: return QStringLiteral("storage");
    }
    return {};
}

// Carries the payload as a number, so status(503) gives "ответ 503".
QString UpdateFailure::trace() const {
    switch (m_case) {
    case Case::transport: return QStringLiteral("нет связи, URLError ") + QString::number(m_payload);
    case Case::status: return QStringLiteral("ответ ") + QString::number(m_payload);
    case Case::noLink: return QStringLiteral("нет ссылки на образ");
    case Case::space: return QStringLiteral("мало места");
    case Case::signature: return QStringLiteral("подпись не прошла");
    case Case::verification: return QStringLiteral("проверка подписи не удалась");
    case Case::unpack: return QStringLiteral("образ не открылся");
    case Case::version: return QStringLiteral("версия не новее нашей");
    case Case::system: return QStringLiteral("нужна другая система или архитектура");
    case Case::storage: return QStringLiteral("не легло в кэш");
    }
    return {};
}

// Nothing is captured: the install prefix and the key are asked for at each call, not when the
// installer is built.
UpdateInstaller UpdateInstaller::live() {
    UpdateInstaller installer;
    installer.busy = &UpdateBusy::busy;
    installer.quitBusy = &UpdateBusy::quitBusy;
    installer.running = [] { return AppInfo::installPrefix().value_or(QString()); };
    // A copy already in place is relaunched into only when it passes the same checks as an update:
    // anything could claim our identifier and a higher build.
    installer.placement = [](qint64 build) {
        const std::optional<QString> running = AppInfo::installPrefix();
        // With no install prefix there is no tree to compare builds with, so the answer carries no
        // location either.
        if (!running) return UpdatePlacement{UpdatePlacement::Case::noPermission, {}};
        const UpdatePlacement placement = UpdateInstall::placement(*running, build);
        if (placement.which != UpdatePlacement::Case::alreadyInstalled) return placement;
        try {
            // checkTree reports a bad tree by throwing, so reaching the next line is the proof.
            // Whatever is thrown, a failed read included, turns the answer into readOnly with an
            // empty location, and nobody is pointed at the copy that failed.
            UpdateImage::checkTree(placement.location, UpdateImage::builtInKey());
            return placement;
        } catch (...) {
            return UpdatePlacement{UpdatePlacement::Case::readOnly, {}};
        }
    };
    installer.stage = [](QString image, QString target) { return UpdateInstall::stage(image, target, UpdateImage::builtInKey()); };
    // The blocking form of stage, for a caller that cannot await; the limit is in seconds and ends
    // in StageTimeout.
    installer.stageNow = [](const QString& image, const QString& target, double limit) {
        return UpdateInstall::stageWithin(image, target, UpdateImage::builtInKey(), limit);
    };
    installer.startRelaunch = [](const QString& target) {
        // The script waits for this very process, up to 600 checks 0.1 s apart, so about a minute.
        // The command names the target and not the staging folder, because the new copy is at the
        // target by the time it runs.
        return UpdateInstall::relaunch(int(::getpid()), 600, {target + QStringLiteral("/bin/SorvelProto")});
    };
    // A staged copy (one that says what it is) is checked once more right before it goes in; the
    // previous copy going back after a quit that did not come says nothing and is not.
    installer.swap = [](const UpdateStaged& staged, const QString& target) {
        // The check comes before the exchange: if it throws, both trees are still where they were.
        if (!staged.inspected.identifier.isEmpty()) UpdateImage::checkTree(staged.app, UpdateImage::builtInKey());
        // Afterwards staged.app is the path of the previous copy, so a second exchange of the same
        // two paths undoes the first.
        UpdateInstall::exchange(staged.app, target);
    };
    installer.place = [](const UpdateStaged& staged, const QString& target) {
        if (!staged.inspected.identifier.isEmpty()) UpdateImage::checkTree(staged.app, UpdateImage::builtInKey());
        UpdateInstall::place(staged.app, target);
    };
    installer.trash = &UpdateInstall::trash;
    installer.discard = &UpdateInstall::discard;
    // The quit event, sent on the main thread, asks every window to close and, when none refuses,
    // tells the event loop to end: it is accepted exactly when the application is ending. The
    // updater's own windows go first, since Stop refuses a close.
    installer.quit = [] {
        UpdateWindows::shared().releaseAll();
        QEvent quit(QEvent::Quit);
        // sendEvent delivers before it returns and does not take the event over, so the event can
        // live on the stack and its answer can be read on the next line.
        QCoreApplication::sendEvent(qApp, &quit);
        return quit.isAccepted();
    };
    return installer;
}

// Every slot is filled, since calling an empty std::function throws std::bad_function_call instead
// of giving the refusal a caller handles.
UpdateInstaller UpdateInstaller::refusing() {
    UpdateInstaller installer;
    installer.busy = [] { return std::optional<QString>(); };
    installer.quitBusy = [] { return std::optional<QString>(); };
    installer.running = [] { return QString(); };
    installer.placement = [](qint64) { return UpdatePlacement{UpdatePlacement::Case::noPermission, {}}; };
    installer.stage = [](QString, QString) -> QCoro::Task<UpdateStaged> {
        throw UpdateFailure::storage();
        // Never reached, but it makes the lambda a coroutine: the failure is then kept in the task
        // and comes out where the task is awaited, as with a real staging, and not from the call
        // itself.
        co_return UpdateStaged{};
    };
    installer.stageNow = [](const QString&, const QString&, double) -> UpdateStaged { throw UpdateFailure::storage(); };
    // The empty answer is the one relaunch gives when its shell cannot start.
    installer.startRelaunch = [](const QString&) { return std::optional<std::shared_ptr<UpdateRelaunch>>(); };
    installer.swap = [](const UpdateStaged&, const QString&) { throw UpdateFailure::storage(); };
    installer.place = [](const UpdateStaged&, const QString&) { throw UpdateFailure::storage(); };
    installer.trash = [](const QString&) { return false; };
    installer.discard = [](const QString&) {};
    installer.quit = [] { return false; };
    return installer;
}

} // namespace sorvel::proto

/*
 * Checks the bundle's information at launch and stops the process if the identifier or the server
 * address is unusable. The check yields at most one failure, which is turned into a journal line,
 * text on stderr and an alert before the exit. The alert goes through a replaceable presenter, so
 * the path up to the exit does not depend on a real window.
 */
#include "BuildIntegrity.h"

#include "Journal/Trace.h"
#include "SorvelStorage/AppInfo.h"
#include "SorvelStorage/SorvelStorage.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

namespace sorvel::proto::BuildIntegrity {
namespace {

// Runs its own event loop through exec, so a QApplication must exist by the time this is called.
void showMessageBox(const Alert& alert) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("SORVEL"), alert.message);
    box.setInformativeText(alert.informativeText);
    box.addButton(alert.button, QMessageBox::AcceptRole);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
#ifdef SORVEL_TEST_SERVER
    // Lets a test drive the real launch to its exit without a person to press "Закрыть".
    if (qEnvironmentVariableIsSet("SORVEL_TEST_ALERT_AUTOCLOSE"))
        QTimer::singleShot(200, &box, [&box] { box.done(0); });
#endif
    box.raise();
    box.activateWindow();
    box.exec();
}

// The presenter lives in a function-local static, so it is initialised on first use, whichever of
// setting or calling comes first.
AlertPresenter& presenter() {
    static AlertPresenter current = showMessageBox;
    return current;
}

} // namespace

std::optional<Failure> check(const QVariantMap& info) {
    const QVariant identifier = info.value(QStringLiteral("CFBundleIdentifier"));
    // An identifier that is absent or not a string becomes nullopt instead of being converted, so
    // a number in its place is not read as text.
    const std::optional<QString> text = identifier.typeId() == QMetaType::QString
                                            ? std::optional<QString>(identifier.toString())
                                            : std::nullopt;
    if (!storage::SorvelStorage::fromBundleIdentifier(text)) return Failure::unknownIdentifier;
    const auto address = BackendAddress::resolve(info);
    // The variant holds a failure only when resolving did not succeed; missing and invalid are
    // kept apart here for the journal's sake.
    if (const auto* failure = std::get_if<BackendAddress::Failure>(&address))
        return *failure == BackendAddress::Failure::missing ? Failure::addressMissing
                                                            : Failure::addressInvalid;
    return std::nullopt;
}

QString reasonText(Failure failure) {
    // Both address failures give the user the same sentence; only the journal tells them apart.
    const QString reason = failure == Failure::unknownIdentifier
                               ? QStringLiteral("В приложении неизвестный идентификатор сборки.")
                               : QStringLiteral("В приложении не указан адрес сервера.");
    return reason + QStringLiteral(" Установи SORVEL заново.");
}

void setAlertPresenter(AlertPresenter replacement) {
    presenter() = std::move(replacement);
}

void blockLaunchIfBroken(const QVariantMap& info) {
    const auto failure = check(info);
    if (!failure) return;
    // An unknown identifier skips the journal and is reported through stderr and the alert alone.
    if (*failure != Failure::unknownIdentifier) {
        const auto name =
            BackendAddress::name(*failure == Failure::addressMissing ? BackendAddress::Failure::missing
                                                                     : BackendAddress::Failure::invalid);
        Trace::write(Trace::Kind::failure,
                     QStringLiteral("запуск: в сборке нет адреса сервера (") + name + QLatin1Char(')'));
    }
    const Alert alert{QStringLiteral("Эта сборка SORVEL повреждена"), reasonText(*failure),
                      QStringLiteral("Закрыть")};
    // Also on stderr, where a launch without a display or from a terminal can be read.
    std::fprintf(stderr, "%s: %s\n", alert.message.toUtf8().constData(),
                 alert.informativeText.toUtf8().constData());
    // _Exit is not required to flush open streams, so the text is pushed out here, before the
    // alert can hold the process up.
    std::fflush(stderr);
    // Blocks until the alert is closed; the exit below must not come before the user has read it.
    presenter()(alert);
    // Ends at once, without static destructors or atexit handlers, so nothing half set up is torn
    // down.
    std::_Exit(1);
}

void blockLaunchIfBroken() {
    blockLaunchIfBroken(AppInfo::main());
}

} // namespace sorvel::proto::BuildIntegrity

/*
 * Opens a QML save dialog and suspends the calling coroutine until the user answers or the stop
 * token fires. The component, the dialog and the listener live in the coroutine's frame, so they
 * last until the answer is returned. Both endings meet in the listener's finish, where the first
 * one wins.
 */
#include "SaveDialogPresenter.h"

#include "SaveDialogListener.h"

#include <QDir>
#include <QFileInfo>
#include <QQmlComponent>
#include <QStandardPaths>
#include <QUrl>
#include <memory>
#include <stdexcept>

namespace sorvel::platform {

namespace {

const QByteArray dialogSource = R"(
import QtQuick
import QtQuick.Dialogs
FileDialog { fileMode: FileDialog.SaveFile }
)";

} // namespace

SaveDialogPresenter::SaveDialogPresenter(QQmlEngine* engine, QWindow* parentWindow)
    : m_engine(engine),
      m_window(parentWindow) {}

QCoro::Task<std::optional<QString>> SaveDialogPresenter::chooseDestination(QString proposedName, QStringList nameFilters,
                                                                           std::stop_token stop) const {
    // The engine is held weakly and may be gone by now; that gives nothing, as a stop does.
    if (stop.stop_requested() || !m_engine) co_return std::nullopt;
    QQmlComponent component(m_engine);
    component.setData(dialogSource, QUrl(QStringLiteral("qrc:/sorvel/platform/SaveDialog.qml")));
    std::unique_ptr<QObject> dialog(component.create());
    if (!dialog) throw std::runtime_error(component.errorString().toStdString());
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Without a documents folder (a fresh account) the dialog would list its working folder and
    // the save would fail: it starts at home instead.
    if (!QFileInfo(folder).isDir()) folder = QDir::homePath();
    dialog->setProperty("parentWindow", QVariant::fromValue(m_window.data()));
    dialog->setProperty("currentFolder", QUrl::fromLocalFile(folder));
    dialog->setProperty("selectedFile", QUrl::fromLocalFile(QDir(folder).filePath(proposedName)));
    dialog->setProperty("nameFilters", nameFilters);

    SaveDialogListener listener(dialog.get());
    m_open = dialog.get();
    // Stopped while open: the dialog closes and the caller gets nothing.
    std::stop_callback onStop(stop, [&listener, raw = dialog.get()] {
        // A stop callback runs on the thread that requests the stop, so the work is queued to the
        // listener's thread. With the listener as context, the call is dropped if the listener is
        // destroyed first.
        QMetaObject::invokeMethod(
            &listener,
            [&listener, raw] {
                // Closed first: finish resumes the coroutine, which destroys the dialog, so raw
                // must not be used after it.
                QMetaObject::invokeMethod(raw, "close");
                listener.finish(std::nullopt);
            },
            Qt::QueuedConnection);
    });
    QMetaObject::invokeMethod(dialog.get(), "open");
    auto answering = listener.answer();
    const std::optional<QString> chosen = co_await answering;
    co_return chosen;
}

} // namespace sorvel::platform

#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QQmlEngine>
#include <QStringList>
#include <QWindow>
#include <optional>
#include <stop_token>

namespace sorvel::platform {

// The desktop's save dialog (QML FileDialog in save mode) opened from C++ over a window: one
// dialog per call, closed when the caller is stopped.
class SaveDialogPresenter {
public:
    SaveDialogPresenter(QQmlEngine* engine, QWindow* parentWindow);

    // The chosen file's path, or nothing when the user cancelled or the caller stopped; throws
    // std::runtime_error when the dialog cannot be made.
    QCoro::Task<std::optional<QString>> chooseDestination(QString proposedName, QStringList nameFilters,
                                                          std::stop_token stop) const;

    // The dialog of the call in progress, for tests that answer it.
    [[nodiscard]] QObject* openDialog() const { return m_open; }

    static inline const QString textFilter = QStringLiteral("Текст (*.txt)");

private:
    QPointer<QQmlEngine> m_engine;
    QPointer<QWindow> m_window;
    mutable QPointer<QObject> m_open;
};

} // namespace sorvel::platform

#pragma once

#include <QObject>
#include <QUrl>
#include <coroutine>
#include <optional>

namespace sorvel::platform {

// Hears one QML FileDialog's accepted and rejected signals (reached by name) and resumes the
// waiting coroutine once with the chosen path or nothing.
class SaveDialogListener : public QObject {
    Q_OBJECT
public:
    explicit SaveDialogListener(QObject* dialog);

    struct Awaiter {
        SaveDialogListener* listener;
        [[nodiscard]] bool await_ready() const noexcept { return listener->m_done; }
        void await_suspend(std::coroutine_handle<> waiting) noexcept { listener->m_waiting = waiting; }
        [[nodiscard]] std::optional<QString> await_resume() const { return listener->m_path; }
    };
    [[nodiscard]] Awaiter answer() { return {this}; }

    void finish(std::optional<QString> path);

public Q_SLOTS:
    void onAccepted();
    void onRejected();

private:
    QObject* m_dialog;
    std::coroutine_handle<> m_waiting;
    std::optional<QString> m_path;
    bool m_done = false;
};

} // namespace sorvel::platform

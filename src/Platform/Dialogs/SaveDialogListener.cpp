/*
 * Turns a dialog's signals into one answer: the first finish stores the path and resumes the
 * waiting coroutine, and later ones are ignored.
 */
#include "SaveDialogListener.h"

#include <QVariant>

namespace sorvel::platform {

SaveDialogListener::SaveDialogListener(QObject* dialog)
    : m_dialog(dialog) {
    // Queued, because the resumed coroutine may destroy the dialog, which must not happen inside
    // its own signal.
    connect(dialog, SIGNAL(accepted()), this, SLOT(onAccepted()), Qt::QueuedConnection);
    connect(dialog, SIGNAL(rejected()), this, SLOT(onRejected()), Qt::QueuedConnection);
}

void SaveDialogListener::finish(std::optional<QString> path) {
    if (m_done) return;
    m_done = true;
    m_path = std::move(path);
    if (auto waiting = std::exchange(m_waiting, {})) waiting.resume();
}

void SaveDialogListener::onAccepted() {
    const QUrl chosen = m_dialog->property("selectedFile").toUrl();
    // An address that is not a local file counts as no choice.
    finish(chosen.isLocalFile() ? std::optional(chosen.toLocalFile()) : std::nullopt);
}

void SaveDialogListener::onRejected() {
    finish(std::nullopt);
}

} // namespace sorvel::platform

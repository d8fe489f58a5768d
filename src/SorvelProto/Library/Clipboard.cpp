#include "SorvelProto/Library/Clipboard.h"

#include "SorvelProto/Library/LibraryHooks.h"

#include <QClipboard>
#include <QGuiApplication>

namespace sorvel::proto::Clipboard {

void put(const QString& text, const QString& notice, const QString& refused) {
    const LibraryHooks& hooks = LibraryHooks::shared();
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        if (hooks.showNotice) hooks.showNotice(QStringLiteral("Копировать нечего"));
        return;
    }
    // Without a clipboard manager the text leaves with the application: the desktop keeps only
    // what a running owner offers.
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(trimmed);
    // The system tells nothing of a refused write: reading the text back does.
    if (!refused.isEmpty() && clipboard->text() != trimmed) {
        if (hooks.showNotice) hooks.showNotice(refused);
        return;
    }
    if (hooks.tapSound) hooks.tapSound(QStringLiteral("swipe_left"));
    if (hooks.showNotice) hooks.showNotice(notice);
}

} // namespace sorvel::proto::Clipboard

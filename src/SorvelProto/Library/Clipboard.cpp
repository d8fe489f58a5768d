#include "SorvelProto/Library/Clipboard.h"

#include "SorvelProto/Library/LibraryHooks.h"

#include <QClipboard>
#include <QGuiApplication>

namespace sorvel::proto::Clipboard {

void put(const QString& text, const QString& notice) {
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
    if (hooks.tapSound) hooks.tapSound(QStringLiteral("swipe_left"));
    if (hooks.showNotice) hooks.showNotice(notice);
}

} // namespace sorvel::proto::Clipboard

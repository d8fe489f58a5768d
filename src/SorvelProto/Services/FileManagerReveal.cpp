/*
 * Asks the desktop's file manager over D-Bus to show items in their folder, and opens the folder
 * through opener() if that call fails. show does not wait for the reply: an error known at once is
 * handled directly, a later one by a watcher.
 */
#include "FileManagerReveal.h"

#include "Journal/Trace.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QSet>
#include <QUrl>

namespace sorvel::proto::FileManagerReveal {

void show(const QStringList& items, const QString& folder, QDBusConnection bus,
          std::function<void()> fellBack) {
    // Captures by value because it may run after show has returned. The caller's notice comes
    // before the folder opens.
    const auto openInstead = [folder, fellBack = std::move(fellBack)] {
        if (fellBack) fellBack();
        opener()(QUrl::fromLocalFile(folder));
    };
    QStringList uris;
    for (const QString& item : items.isEmpty() ? QStringList{folder} : items)
        uris.append(QUrl::fromLocalFile(item).toString());
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"),
        items.isEmpty() ? QStringLiteral("ShowFolders") : QStringLiteral("ShowItems"));
    call << uris << QString();
    // A call on a bus that is not there has failed already, and its watcher would never tell.
    const QDBusPendingCall pending = bus.asyncCall(call);
    if (pending.isFinished()) {
        if (pending.isError()) openInstead();
        return;
    }
    // It has no parent, so the handler frees it once the reply is in.
    auto* watcher = new QDBusPendingCallWatcher(pending);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
                     [openInstead](QDBusPendingCallWatcher* done) {
                         if (done->isError()) openInstead();
                         done->deleteLater();
                     });
}

void showFile(const QString& path, QDBusConnection bus, std::function<void()> fellBack) {
    // A missing "/a/b.txt" is passed as no items, so its folder "/a" is shown.
    const QFileInfo info(path);
    show(info.exists() ? QStringList{info.absoluteFilePath()} : QStringList{}, info.absolutePath(),
         std::move(bus), std::move(fellBack));
}

// Returns a reference to the stored function, so assigning to it changes what later fallbacks
// call.
std::function<void(const QUrl&)>& opener() {
    static std::function<void(const QUrl&)> open = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    return open;
}

std::function<void()> journalledOnce(const QString& area) {
    return [area] {
        // One set serves all the functions made here, so an area is journalled once per process,
        // however many callers name it.
        static QSet<QString> journalled;
        if (journalled.contains(area)) return;
        journalled.insert(area);
        Trace::write(Trace::Kind::state,
                     area + QStringLiteral(": файловый менеджер не ответил - папка открыта"));
    };
}

} // namespace sorvel::proto::FileManagerReveal

/*
 * Shows files or a folder in the desktop's file manager over D-Bus, and opens the folder through
 * QDesktopServices if that call fails. The call is asynchronous, so the caller returns at once and
 * the fallback runs later from the event loop.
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
    QStringList uris;
    // With no items the folder itself is the one address sent, which goes with the choice of
    // ShowFolders below.
    for (const QString& item : items.isEmpty() ? QStringList{folder} : items)
        uris.append(QUrl::fromLocalFile(item).toString());
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"),
        items.isEmpty() ? QStringLiteral("ShowFolders") : QStringLiteral("ShowItems"));
    call << uris << QString();
    // The watcher has no parent, so it outlives this function and deletes itself once the reply or
    // error is in.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
                     [folder, fellBack = std::move(fellBack)](QDBusPendingCallWatcher* done) {
                         if (QDBusPendingReply<>(*done).isError()) {
                             if (fellBack) fellBack();
                             QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
                         }
                         done->deleteLater();
                     });
}

// A missing file leaves the list empty, so for an absent /a/b.wav the folder /a is shown instead.
void showFile(const QString& path, QDBusConnection bus, std::function<void()> fellBack) {
    const QFileInfo info(path);
    show(info.exists() ? QStringList{info.absoluteFilePath()} : QStringList{}, info.absolutePath(),
         std::move(bus), std::move(fellBack));
}

std::function<void()> journalledOnce(const QString& area) {
    return [area] {
        // The set is shared by all callbacks made here, so two callbacks for the same area still
        // write one line per process.
        static QSet<QString> journalled;
        if (journalled.contains(area)) return;
        journalled.insert(area);
        Trace::write(Trace::Kind::state,
                     area + QStringLiteral(": файловый менеджер не ответил - папка открыта"));
    };
}

} // namespace sorvel::proto::FileManagerReveal

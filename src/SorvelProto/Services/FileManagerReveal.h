#pragma once

#include <QDBusConnection>
#include <QStringList>
#include <QUrl>
#include <functional>

namespace sorvel::proto {

// Shows files selected in the desktop's file manager (org.freedesktop.FileManager1 on the given
// bus). Without items it opens the folder there; when no file manager answers, the folder is
// opened as a plain location instead and fellBack runs. Main thread; never waits for the answer.
namespace FileManagerReveal {

void show(const QStringList& items, const QString& folder, QDBusConnection bus,
          std::function<void()> fellBack = {});
// The file selected when it exists, else its folder.
void showFile(const QString& path, QDBusConnection bus, std::function<void()> fellBack = {});
// Journals "<area>: файловый менеджер не ответил - папка открыта" the first time only: a desktop
// without a file manager on the bus is a normal case.
std::function<void()> journalledOnce(const QString& area);
// Opens a location with the desktop's handler (a folder when no file manager answers, a web
// address); tests replace it.
std::function<void(const QUrl&)>& opener();

} // namespace FileManagerReveal
} // namespace sorvel::proto

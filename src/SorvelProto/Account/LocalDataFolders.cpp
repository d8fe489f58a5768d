#include "LocalDataFolders.h"

#include "AccountServices.h"
#include "Journal/Trace.h"
#include "SorvelStorage/SorvelStorage.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <optional>

namespace sorvel::proto::LocalDataFolders {
namespace {

std::optional<QStringList>& chosen() {
    static std::optional<QStringList> folders;
    return folders;
}

void openInstead(const QString& folder) {
    static bool journalled = false;
    if (!journalled) {
        journalled = true;
        Trace::write(Trace::Kind::state,
                     QStringLiteral("аккаунт: файловый менеджер не ответил - папка открыта"));
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

} // namespace

QStringList speechModels() {
    if (chosen()) return *chosen();
    return {QDir(storage::SorvelStorage::current().dataDirectory()).filePath(QStringLiteral("SpeechModels")),
            QDir(storage::Xdg::documents()).filePath(QStringLiteral("Sorvel Models"))};
}

void setSpeechModels(QStringList folders) {
    chosen() = std::move(folders);
}

void revealSpeechModels(QDBusConnection bus) {
    QStringList existing;
    for (const QString& folder : speechModels())
        if (QFileInfo::exists(folder)) existing.append(folder);
    if (existing.isEmpty()) {
        if (const auto& notice = AccountHooks::shared().showNotice)
            notice(QStringLiteral("Модели речи на этом компьютере не скачаны"));
        return;
    }
    QStringList uris;
    for (const QString& folder : existing)
        uris.append(QUrl::fromLocalFile(folder).toString());
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << uris << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
                     [first = existing.first()](QDBusPendingCallWatcher* done) {
                         if (QDBusPendingReply<>(*done).isError()) openInstead(first);
                         done->deleteLater();
                     });
}

} // namespace sorvel::proto::LocalDataFolders

/*
 * Decides which speech-model folders count as local data and opens them in the file manager.
 * Folders set by setSpeechModels replace the two default paths from then on. The reveal step asks
 * for the list afresh, drops folders that don't exist and shows a notice if none remain.
 */
#include "LocalDataFolders.h"

#include "AccountServices.h"
#include "Services/FileManagerReveal.h"
#include "SorvelStorage/SorvelStorage.h"

#include <QDir>
#include <QFileInfo>
#include <optional>

namespace sorvel::proto::LocalDataFolders {
namespace {

std::optional<QStringList>& chosen() {
    // The optional tells "never set" from "set to an empty list": an empty list is respected and
    // doesn't bring the defaults back.
    static std::optional<QStringList> folders;
    return folders;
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
    // Must return before existing.first() below, which needs a non-empty list. With no notice hook
    // set, the call ends without a message.
    if (existing.isEmpty()) {
        if (const auto& notice = AccountHooks::shared().showNotice)
            notice(QStringLiteral("Модели речи на этом компьютере не скачаны"));
        return;
    }
    // The folder itself opens when no file manager answers.
    FileManagerReveal::show(existing, existing.first(), std::move(bus),
                            FileManagerReveal::journalledOnce(QStringLiteral("аккаунт")));
}

} // namespace sorvel::proto::LocalDataFolders

#include "Notices/DeleteConfirm.h"

namespace sorvel::proto::DeleteConfirm {

QString consequence(const std::optional<QString>& audio, const QString& recordings) {
    if (!audio) return QStringLiteral("Расшифровка и саммари удалятся. Вернуть можно сразу после удаления.");
    if (RecordingsFolder::sessionFolder(*audio, recordings))
        return QStringLiteral(
            "Аудио уедет в Корзину, расшифровка и саммари удалятся. Вернуть можно сразу после удаления.");
    return QStringLiteral("Расшифровка и саммари удалятся. Сам файл там, где ты его открыл, - не трогаем.");
}

} // namespace sorvel::proto::DeleteConfirm

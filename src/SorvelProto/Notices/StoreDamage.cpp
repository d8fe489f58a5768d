#include "Notices/StoreDamage.h"

#include "Notices/NoticeCenter.h"
#include "Services/TransientNotice.h"

namespace sorvel::proto::StoreDamage {

QString notice(const Damage& damage) {
    return damage.title + QStringLiteral(" - перенёс всё, что удалось прочитать");
}

QString detail(const Damage& damage) {
    QString counts = damage.kept;
    if (damage.lost > 0) counts += QStringLiteral("; не прочиталось: %1").arg(damage.lost);
    QString out = QStringLiteral("Всё, что удалось прочитать, перенёс (") + counts + QStringLiteral(").");
    out += damage.copy.isEmpty() ? QStringLiteral(" Копию повреждённого файла сохранить не удалось.")
                                 : QStringLiteral(" Повреждённый файл сохранён: ") + damage.copy;
    return out;
}

void tell(const Damage& damage) {
    TransientNotice::show(notice(damage));
    NoticeCenter::shared().post(NoticeKind::conflict, damage.title, detail(damage));
}

} // namespace sorvel::proto::StoreDamage

#include "Services/StoreDamage.h"

#include "Journal/Trace.h"

#include <QList>
#include <utility>

namespace sorvel::proto::StoreDamage {

namespace {

struct Told {
    QString title;
    QString detail;
};

struct State {
    std::function<void(const QString&, const QString&)> sink;
    QList<Told> waiting;
};

State& state() {
    static State shared;
    return shared;
}

} // namespace

QString notice(const QString& title) {
    return title + QStringLiteral(" - перенёс всё, что удалось прочитать");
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
    const QString said = detail(damage);
    Trace::write(Trace::Kind::failure, damage.title + QStringLiteral(": ") + said);
    if (state().sink)
        state().sink(damage.title, said);
    else
        state().waiting.append({damage.title, said});
}

void setSink(std::function<void(const QString&, const QString&)> sink) {
    state().sink = std::move(sink);
    if (!state().sink) return;
    for (const Told& told : std::exchange(state().waiting, {}))
        state().sink(told.title, told.detail);
}


} // namespace sorvel::proto::StoreDamage

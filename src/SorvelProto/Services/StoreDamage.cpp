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

void tell(const QString& title, const QString& detail) {
    Trace::write(Trace::Kind::failure, title + QStringLiteral(": ") + detail);
    if (state().sink)
        state().sink(title, detail);
    else
        state().waiting.append({title, detail});
}

void setSink(std::function<void(const QString&, const QString&)> sink) {
    state().sink = std::move(sink);
    if (!state().sink) return;
    for (const Told& told : std::exchange(state().waiting, {}))
        state().sink(told.title, told.detail);
}

QString detail(const QString& kept, const QString& copy) {
    return QStringLiteral("Всё, что удалось прочитать, перенёс: ") + kept +
           QStringLiteral(". Повреждённый файл сохранён: ") + copy;
}

} // namespace sorvel::proto::StoreDamage

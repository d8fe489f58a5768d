/*
 * Turns one key's busy, queued and in-memory flags into the chip's texts, symbol and two looks.
 * The functions read only the State they are given and keep nothing between calls.
 */
#include "MemoryChipRules.h"

namespace sorvel::proto::MemoryChipRules {

// The order decides: busy hides the rest, and a queued key shows its job even when has is set.
// Ahead of 2 gives "В ОЧЕРЕДИ · 2", 0 gives no number.
QString label(const State& state) {
    if (state.busy) return QStringLiteral("В ПАМЯТЬ AI");
    if (state.queued) {
        if (state.jobState == QLatin1String("running")) return QStringLiteral("РАЗБИРАЮ…");
        if (state.ahead >= 1) return QStringLiteral("В ОЧЕРЕДИ · ") + QString::number(state.ahead);
        return QStringLiteral("В ОЧЕРЕДИ");
    }
    return state.has ? QStringLiteral("В ПАМЯТИ AI") : QStringLiteral("В ПАМЯТЬ AI");
}

QString hint(const State& state) {
    if (state.queued)
        return QStringLiteral("Сервер разбирает запись на факты, на длинный созвон уйдёт несколько минут. "
                              "Нажми, чтобы убрать из очереди");
    if (state.has) return QStringLiteral("Убрать из памяти AI: запись больше не будет источником ответов");
    return QStringLiteral("Добавить в память AI, затем задать вопрос в SORVEL AI. На сервер отправится текст записи");
}

bool spinning(const State& state) {
    return state.busy || state.queued;
}

bool settled(const State& state) {
    return state.has && !state.queued;
}

QString icon(const State& state) {
    return state.has ? QStringLiteral("checkmark") : QStringLiteral("brain");
}

} // namespace sorvel::proto::MemoryChipRules

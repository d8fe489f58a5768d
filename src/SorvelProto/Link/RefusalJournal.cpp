#include "SorvelProto/Link/RefusalJournal.h"

#include "Journal/Trace.h"

namespace sorvel::proto {

struct RefusalJournal::State {
    struct Kind {
        int written = 0;
        qint64 unwritten = 0;
    };
    // Kinds in the order they first came within the window.
    QList<QString> order;
    QHash<QString, Kind> kinds;
    bool open = false;

    // Says what the window left unwritten and closes it.
    void close() {
        for (const QString& kind : std::as_const(order))
            if (const qint64 unwritten = kinds.value(kind).unwritten; unwritten > 0)
                Trace::write(
                    Trace::Kind::failure,
                    kind + QStringLiteral(" - ещё %1 за минуту, поодиночке не записаны").arg(unwritten));
        order.clear();
        kinds.clear();
        open = false;
    }
};

namespace {

QCoro::Task<> closeLater(std::shared_ptr<RefusalJournal::State> state, Clock clock) {
    auto waited = clock.sleep(std::chrono::duration_cast<std::chrono::milliseconds>(RefusalJournal::window));
    co_await std::move(waited);
    if (state->open) state->close();
}

} // namespace

RefusalJournal::RefusalJournal(Clock clock)
    : m_clock(std::move(clock))
    , m_state(std::make_shared<State>()) {}

RefusalJournal::~RefusalJournal() {
    if (m_state->open) m_state->close();
}

void RefusalJournal::write(const QString& kind, const QString& line, int perWindow) {
    State& state = *m_state;
    if (!state.open) {
        state.open = true;
        closeLater(m_state, m_clock);
    }
    if (!state.kinds.contains(kind)) state.order.append(kind);
    State::Kind& counted = state.kinds[kind];
    if (counted.written < perWindow) {
        ++counted.written;
        Trace::write(Trace::Kind::failure, line);
        return;
    }
    ++counted.unwritten;
}

} // namespace sorvel::proto

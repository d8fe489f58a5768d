/*
 * Caches the chosen row and its second line and signals when either changes. Changes in the work
 * or the add mode run refresh(), which chooses the row again; passing time runs refreshDetail()
 * alone, from the tick() coroutine. m_ticks ties each such loop to one appearance of the row.
 */
#include "SorvelProto/Records/WorkingStripModel.h"

#include "SorvelProto/Design/Palette.h"
#include "SorvelStorage/Async/Detach.h"

namespace sorvel::proto {

WorkingStripModel::WorkingStripModel(QObject* parent)
    : WorkingStripModel(WorkInProgress::shared(), AppState::shared(), Clock::monotonic(), parent) {}

WorkingStripModel::WorkingStripModel(WorkInProgress& work, AppState& state, Clock clock, QObject* parent)
    : QObject(parent)
    , m_work(&work)
    , m_state(&state)
    , m_clock(std::move(clock)) {
    connect(&work, &WorkInProgress::changed, this, &WorkingStripModel::refresh);
    connect(&state, &AppState::addModeChanged, this, &WorkingStripModel::refresh);
    connect(&Palette::shared(), &Palette::themeChanged, this, &WorkingStripModel::backgroundChanged);
    refresh();
}

WorkingStripModel::~WorkingStripModel() = default;

// Computed on each read; a theme change just tells the view to read again.
QColor WorkingStripModel::background() const {
    return WorkingStrip::background(Palette::shared().theme().bg);
}

void WorkingStripModel::showAdd() {
    if (m_state) m_state->show(AppState::Route::add);
}

void WorkingStripModel::refresh() {
    const std::optional<WorkingStrip::Row> row =
        m_work && m_state ? WorkingStrip::choose(*m_work, m_state->addMode()) : std::nullopt;
    if (row != m_row) {
        // True for a row coming and for one going. Both raise m_ticks, which ends the earlier
        // loop, but a new loop starts only for a row that came. One job replacing another keeps
        // the running loop.
        const bool appeared = row.has_value() != m_row.has_value();
        m_row = row;
        if (appeared) {
            ++m_ticks;
            if (m_row) async::detach(tick(this, m_ticks, m_clock), QStringLiteral("лента: ход работы"), this);
        }
        Q_EMIT rowChanged();
    }
    refreshDetail();
}

void WorkingStripModel::refreshDetail() {
    const QString detail =
        m_row ? WorkingStrip::detail(m_row->title, m_row->since, m_clock.now()) : QString();
    // Most refreshes within a minute signal nothing: 65 s and 70 s both read as 1 minute.
    if (detail == m_detail) return;
    m_detail = detail;
    Q_EMIT detailChanged();
}

// Static, with its arguments held by value, so the sleeping coroutine does not depend on the model
// staying alive.
QCoro::Task<> WorkingStripModel::tick(QPointer<WorkingStripModel> strip, quint64 generation, Clock clock) {
    while (true) {
        auto sleeping = clock.sleep(refreshPeriod);
        co_await sleeping;
        // Checked after each sleep, before the model is touched. If a row shows as 1, goes as 2
        // and returns as 3, the loop of 1 ends at its next waking and that of 3 carries on.
        if (!strip || strip->m_ticks != generation) co_return;
        strip->refreshDetail();
    }
}

} // namespace sorvel::proto

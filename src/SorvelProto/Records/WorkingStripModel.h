#pragma once

#include "SorvelProto/Records/WorkingStrip.h"
#include "SorvelProto/RootState/AppState.h"
#include "SorvelStorage/Clock.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace sorvel::proto {

class Palette;

// The in-progress strip under the feed's header, as its view binds it: whether a row shows, its
// step and second line, and its background. It follows the work in progress, the add mode and
// the theme, and while a row shows it reads the clock again every 5 s so the running time
// advances. Main thread only.
class WorkingStripModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool shown READ shown NOTIFY rowChanged)
    Q_PROPERTY(QString step READ step NOTIFY rowChanged)
    Q_PROPERTY(QString detail READ detail NOTIFY detailChanged)
    Q_PROPERTY(QColor background READ background NOTIFY backgroundChanged)

public:
    static constexpr std::chrono::seconds refreshPeriod{5};

    explicit WorkingStripModel(QObject* parent = nullptr);
    // Over other sources, application state and clock (the shared ones and wall time otherwise).
    WorkingStripModel(WorkInProgress& work, AppState& state, Clock clock, QObject* parent = nullptr);
    ~WorkingStripModel() override;

    [[nodiscard]] bool shown() const { return m_row.has_value(); }
    [[nodiscard]] QString step() const { return m_row ? m_row->step : QString(); }
    [[nodiscard]] QString detail() const { return m_detail; }
    [[nodiscard]] QColor background() const;
    [[nodiscard]] const std::optional<WorkingStrip::Row>& row() const { return m_row; }

    // The row's button: the add screen.
    Q_INVOKABLE void showAdd();

Q_SIGNALS:
    void rowChanged();
    void detailChanged();
    void backgroundChanged();

private:
    void refresh();
    void refreshDetail();
    static QCoro::Task<> tick(QPointer<WorkingStripModel> strip, quint64 generation, Clock clock);

    QPointer<WorkInProgress> m_work;
    QPointer<AppState> m_state;
    Clock m_clock;
    std::optional<WorkingStrip::Row> m_row;
    QString m_detail;
    // Raised whenever the row appears or goes, so a sleeping refresh of an earlier row stops.
    quint64 m_ticks = 0;
};

} // namespace sorvel::proto

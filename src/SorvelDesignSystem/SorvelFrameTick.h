#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace sorvel::design {

// The tick of what moves by itself (a breathing dot, the live line, a creeping bar): at most 30 a
// second, every running tick of the application from one timer, so that whatever moves in a window
// changes in one frame. A Qt Quick animation asks for a frame at the display's rate instead, and a
// software rasterizer redraws the whole window for each of them. Main thread only.
class SorvelFrameTick : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
    // With a period, a tick whose running turns off ticks on to the end of the period under way,
    // as an animation that always runs to its end; 0 stops at once.
    Q_PROPERTY(double period READ period WRITE setPeriod NOTIFY periodChanged)
    // Seconds since it last began to tick, as of the latest tick; at a period's end exactly.
    Q_PROPERTY(double elapsed READ elapsed NOTIFY ticked)
    // Whether it ticks: running, or finishing its period.
    Q_PROPERTY(bool active READ active NOTIFY activeChanged)

public:
    static constexpr int intervalMs = 33;

    explicit SorvelFrameTick(QObject* parent = nullptr);
    ~SorvelFrameTick() override;

    [[nodiscard]] bool running() const { return m_running; }
    void setRunning(bool running);
    [[nodiscard]] double period() const { return m_period; }
    void setPeriod(double period);
    [[nodiscard]] double elapsed() const { return m_elapsed; }
    [[nodiscard]] bool active() const { return m_active; }

    // Where a tick that stops at `elapsed` ends: the end of the period under way.
    [[nodiscard]] static double endOfPeriod(double elapsed, double period);
    // How many ticks the shared timer serves now.
    [[nodiscard]] static int activeTicks();

Q_SIGNALS:
    void runningChanged();
    void periodChanged();
    void activeChanged();
    void ticked();

private:
    void setActive(bool active);
    void tick();
    friend class SharedFrameTimer;

    bool m_running = false;
    bool m_active = false;
    double m_period = 0;
    double m_elapsed = 0;
    // Where a stopped tick ends, while it finishes its period.
    double m_endsAt = -1;
    QElapsedTimer m_clock;
};

} // namespace sorvel::design

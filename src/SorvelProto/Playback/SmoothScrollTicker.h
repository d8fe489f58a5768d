#pragma once

#include "Sound.h"

#include <QObject>
#include <chrono>
#include <functional>
#include <optional>

namespace sorvel::proto {

// Turns a stream of scroll offsets into soft clicks, like a wheel's detents: one each time the
// content has moved `step` points since the last click, never two closer than
// `minimumInterval` seconds, `Sound::scrollDown` towards the end and `Sound::scrollUp` back.
// One per scrolling view, fed every change of its vertical offset; main thread only.
class SmoothScrollTicker : public QObject {
    Q_OBJECT
    Q_PROPERTY(double step READ step WRITE setStep NOTIFY stepChanged)
    Q_PROPERTY(
        double minimumInterval READ minimumInterval WRITE setMinimumInterval NOTIFY minimumIntervalChanged)

public:
    using Now = std::function<std::chrono::steady_clock::time_point()>;
    using Click = std::function<void(Sound)>;

    explicit SmoothScrollTicker(QObject* parent = nullptr);
    // With its own clock and click (tests).
    SmoothScrollTicker(Now now, Click click, QObject* parent = nullptr);

    [[nodiscard]] double step() const { return m_step; }
    void setStep(double step);
    [[nodiscard]] double minimumInterval() const { return m_minimumInterval; }
    void setMinimumInterval(double seconds);

    Q_INVOKABLE void offsetChanged(double from, double to);

Q_SIGNALS:
    void stepChanged();
    void minimumIntervalChanged();

private:
    Now m_now;
    Click m_click;
    double m_step = 62;
    double m_minimumInterval = 0.045;
    std::optional<double> m_lastTickOffset;
    std::optional<std::chrono::steady_clock::time_point> m_lastTickAt;
};

} // namespace sorvel::proto

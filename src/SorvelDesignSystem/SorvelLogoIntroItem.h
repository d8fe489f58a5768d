#pragma once

#include "SorvelDesignSystem/SorvelLaunchClock.h"
#include "SorvelDesignSystem/SorvelLaunchTake.h"

#include <QColor>
#include <atomic>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace sorvel::design {

// The launch intro, redrawn on every frame from its own clock. A `time` of 0 or more freezes it at
// that instant instead (the gallery and tests use it).
class SorvelLogoIntroItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(SorvelLogoIntro)
    Q_PROPERTY(double markHeight READ markHeight WRITE setMarkHeight NOTIFY changed)
    Q_PROPERTY(QColor ink READ ink WRITE setInk NOTIFY changed)
    Q_PROPERTY(QColor accent READ accent WRITE setAccent NOTIFY changed)
    Q_PROPERTY(bool isReduced READ isReduced WRITE setIsReduced NOTIFY changed)
    Q_PROPERTY(double time READ time WRITE setTime NOTIFY changed)
    Q_PROPERTY(bool varied READ varied WRITE setVaried NOTIFY changed)
    // The take's length, so the host knows when to remove the intro.
    Q_PROPERTY(double duration READ duration NOTIFY changed)
    Q_PROPERTY(double exitAt READ exitAt NOTIFY changed)
    // A live intro has drawn its first frame, which set its clock's time zero.
    Q_PROPERTY(bool started READ started NOTIFY startedChanged)

public:
    explicit SorvelLogoIntroItem(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

    [[nodiscard]] const SorvelLaunchTake& take() const { return m_take; }
    void setTake(const SorvelLaunchTake& take);

    [[nodiscard]] double markHeight() const { return m_height; }
    void setMarkHeight(double height);
    [[nodiscard]] QColor ink() const { return m_ink; }
    void setInk(const QColor& ink);
    [[nodiscard]] QColor accent() const { return m_accent; }
    void setAccent(const QColor& accent);
    [[nodiscard]] bool isReduced() const { return m_reduced; }
    void setIsReduced(bool reduced);
    [[nodiscard]] double time() const { return m_time; }
    void setTime(double time);
    [[nodiscard]] bool varied() const { return m_varied; }
    void setVaried(bool varied);
    [[nodiscard]] double duration() const { return m_take.duration; }
    [[nodiscard]] double exitAt() const { return m_take.exitAt; }
    [[nodiscard]] bool started() const { return m_started; }

Q_SIGNALS:
    void changed();
    void startedChanged();

private:
    void changedLook();

    SorvelLaunchTake m_take = SorvelLaunchTake::steady(8);
    SorvelLaunchClock m_clock;
    double m_height = 50;
    QColor m_ink = Qt::black;
    QColor m_accent = Qt::red;
    bool m_reduced = false;
    bool m_varied = false;
    double m_time = -1;
    bool m_started = false;
    // Set where the frame is drawn, which may be the render thread.
    std::atomic<bool> m_drawn{false};
};

} // namespace sorvel::design

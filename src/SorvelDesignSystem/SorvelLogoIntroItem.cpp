/*
 * Paints the launch intro as a Qt Quick item: each paint turns a moment of the take into a
 * SorvelIntroFrame and hands it to SorvelLogoPainter. With a negative time the item is live and
 * keeps asking its window for further frames. With a time of 0 or more it paints that one instant.
 * Setters store their value first and then go through changedLook, which repaints and notifies.
 */
#include "SorvelDesignSystem/SorvelLogoIntroItem.h"

#include "SorvelDesignSystem/SorvelLogoPainter.h"

#include <QPainter>
#include <QQuickWindow>

namespace sorvel::design {

SorvelLogoIntroItem::SorvelLogoIntroItem(QQuickItem* parent)
    : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setImplicitSize(m_height * SorvelLogoPainter::introWidthPerHeight,
                    m_height * SorvelLogoPainter::introHeightPerHeight);
    // Live intros ask for the next frame after each one they draw.
    connect(this, &QQuickItem::windowChanged, this, [this](QQuickWindow* window) {
        // The window is null when the item leaves a scene.
        if (window)
            connect(window, &QQuickWindow::afterAnimating, this, [this] {
                if (m_time < 0 && isVisible()) update();
            });
    });
}

void SorvelLogoIntroItem::paint(QPainter* painter) {
    const double t = m_time >= 0 ? m_time : m_clock.elapsed(QDateTime::currentDateTime());
    const SorvelIntroFrame frame = m_reduced ? SorvelIntroFrame::finished() : SorvelIntroFrame::at(m_take, t);
    const double w = m_height * SorvelLogoPainter::introWidthPerHeight;
    const double h = m_height * SorvelLogoPainter::introHeightPerHeight;
    // Centres the canvas in the item; at a mark height of 50 the canvas is 253 by 74.
    painter->translate((width() - w) / 2, (height() - h) / 2);
    SorvelLogoPainter::paintIntro(*painter, m_height, frame, m_ink, m_accent);
    if (m_time < 0 && window()) window()->update();
    // exchange returns the old value, so only the first live paint gets past it. The rest is
    // queued because painting may happen on the render thread, while m_started and its signal
    // belong to the item's own thread.
    if (m_time < 0 && !m_drawn.exchange(true))
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_started = true;
                Q_EMIT startedChanged();
            },
            Qt::QueuedConnection);
}

void SorvelLogoIntroItem::changedLook() {
    update();
    Q_EMIT changed();
}

void SorvelLogoIntroItem::setTake(const SorvelLaunchTake& take) {
    // Notifies even for an equal take; duration and exitAt are read from it.
    m_take = take;
    changedLook();
}

void SorvelLogoIntroItem::setMarkHeight(double height) {
    if (!qFuzzyCompare(m_height, height)) {
        m_height = height;
        setImplicitSize(height * SorvelLogoPainter::introWidthPerHeight,
                        height * SorvelLogoPainter::introHeightPerHeight);
        changedLook();
    }
}

void SorvelLogoIntroItem::setInk(const QColor& ink) {
    if (m_ink != ink) {
        m_ink = ink;
        changedLook();
    }
}

void SorvelLogoIntroItem::setAccent(const QColor& accent) {
    if (m_accent != accent) {
        m_accent = accent;
        changedLook();
    }
}

void SorvelLogoIntroItem::setIsReduced(bool reduced) {
    if (m_reduced != reduced) {
        m_reduced = reduced;
        changedLook();
    }
}

void SorvelLogoIntroItem::setTime(double time) {
    if (!qFuzzyCompare(m_time, time)) {
        m_time = time;
        changedLook();
    }
}

void SorvelLogoIntroItem::setVaried(bool varied) {
    if (m_varied != varied) {
        m_varied = varied;
        // Flipping the flag replaces any take given to setTake.
        m_take = SorvelLaunchTake::make(8, varied);
        changedLook();
    }
}

} // namespace sorvel::design

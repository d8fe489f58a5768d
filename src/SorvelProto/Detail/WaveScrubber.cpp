/*
 * Paints the wave by copying two cached images and turns mouse input into seek requests. Setters
 * and resizes only drop what is stale; the next paint finds m_dim empty or mismatched and has
 * drawLines rebuild both images. Pointer events go through drag, which moves the shown fraction at
 * once and leaves the seek to a single-shot timer. The release sends what is still pending and
 * takes the dragged position over as the progress.
 */
#include "WaveScrubber.h"

#include "WaveRules.h"

#include "SorvelProto/Playback/Sound.h"

#include <QPainter>
#include <QQuickWindow>
#include <QtMath>

namespace sorvel::proto {

WaveScrubber::WaveScrubber(QQuickItem* parent)
    : QQuickPaintedItem(parent) {
    setAcceptedMouseButtons(Qt::LeftButton);
    setAntialiasing(true);
    m_frame.setSingleShot(true);
    m_frame.setInterval(16);
    connect(&m_frame, &QTimer::timeout, this, &WaveScrubber::sendSeek);
}

void WaveScrubber::setColors(const QVariantList& colors) {
    if (m_colors == colors) return;
    m_colors = colors;
    m_paths.clear();
    m_dim = QImage();
    Q_EMIT colorsChanged();
    update();
}

void WaveScrubber::setInk(const QColor& ink) {
    if (m_ink == ink) return;
    m_ink = ink;
    // The ink draws the centre line, and the waves too when there are no share colours, so the
    // images must be redrawn. The paths hold no colour and stay.
    m_dim = QImage();
    Q_EMIT colorsChanged();
    update();
}

// Only the playhead uses the accent, and paint draws that live, so the cached images stay valid.
void WaveScrubber::setAccent(const QColor& accent) {
    if (m_accent == accent) return;
    m_accent = accent;
    Q_EMIT colorsChanged();
    update();
}

void WaveScrubber::setProgress(double progress) {
    // qFuzzyCompare is relative and does not work against 0, hence the shift of both sides by 1.
    if (qFuzzyCompare(m_progress + 1, progress + 1)) return;
    m_progress = progress;
    // During a drag progress() returns the drag position, so the new value is stored but changes
    // nothing on screen.
    if (!m_dragging) {
        Q_EMIT progressChanged();
        update();
    }
}

void WaveScrubber::geometryChange(const QRectF& now, const QRectF& before) {
    QQuickPaintedItem::geometryChange(now, before);
    if (now.size() != before.size()) {
        m_paths.clear();
        m_dim = QImage();
    }
}

void WaveScrubber::paint(QPainter* painter) {
    const double w = width();
    const double h = height();
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QSize pixels(qCeil(w * ratio), qCeil(h * ratio));
    // m_dim stands for both images, as drawLines makes them together. A screen with another pixel
    // ratio fails this test too.
    if (m_dim.isNull() || m_dim.size() != pixels || m_dim.devicePixelRatio() != ratio) drawLines(w, h, ratio, pixels);

    const double played = w * progress();
    painter->drawImage(QPointF(0, 0), m_dim);
    // The source rectangle counts image pixels: at ratio 2, a played width of 100 is copied from
    // 200 pixels.
    if (played > 0)
        painter->drawImage(QRectF(0, 0, played, h), m_played, QRectF(0, 0, played * ratio, h * ratio));
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(m_accent);
    painter->drawRect(QRectF(played - 0.75, 0, 1.5, h));
    const double knob = m_dragging ? 11 : 8;
    painter->drawEllipse(QPointF(played, h / 2), knob / 2, knob / 2);
}

void WaveScrubber::drawLines(double w, double h, qreal ratio, const QSize& pixels) {
    QList<QColor> shareColors;
    for (const QVariant& color : m_colors) shareColors.append(color.value<QColor>());
    const QList<WaveRules::Line> lines = WaveRules::lines(shareColors, m_ink);
    // Paths are in item units, so a change of ink or pixel ratio reuses them.
    if (m_paths.isEmpty())
        for (int i = 0; i < lines.size(); ++i) {
            QPainterPath path;
            const QList<QPointF> points = WaveRules::wave(w, h, 2.4 * i, lines.at(i).speed);
            if (!points.isEmpty()) {
                path.moveTo(points.first());
                for (qsizetype p = 1; p < points.size(); ++p) path.lineTo(points.at(p));
            }
            m_paths.append(path);
        }

    m_dim = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    m_dim.setDevicePixelRatio(ratio);
    m_dim.fill(Qt::transparent);
    m_played = m_dim;
    // The assignment shares the pixels; each painter below needs its own.
    m_played.detach();
    QPainter dim(&m_dim);
    QPainter strong(&m_played);
    dim.setRenderHint(QPainter::Antialiasing);
    strong.setRenderHint(QPainter::Antialiasing);
    QColor centre = m_ink;
    centre.setAlphaF(0.12);
    dim.setPen(QPen(centre, 1));
    dim.drawLine(QPointF(0, h / 2), QPointF(w, h / 2));
    for (int i = 0; i < lines.size() && i < m_paths.size(); ++i) {
        QColor color = lines.at(i).color;
        // A colour's own alpha stays a factor: 0.5 at opacity 0.7 gives 0.35 played and 0.077 dim.
        const double alpha = color.alphaF() * lines.at(i).opacity;
        color.setAlphaF(alpha * 0.22);
        dim.setPen(QPen(color, 1.1, Qt::SolidLine, Qt::RoundCap));
        dim.drawPath(m_paths.at(i));
        color.setAlphaF(alpha);
        strong.setPen(QPen(color, 1.2, Qt::SolidLine, Qt::RoundCap));
        strong.drawPath(m_paths.at(i));
    }
}

void WaveScrubber::drag(double x) {
    if (!m_dragging) {
        m_dragging = true;
        Q_EMIT draggingChanged();
    }
    m_dragProgress = WaveRules::fraction(x, width());
    Q_EMIT progressChanged();
    update();
    m_seekPending = true;
    // A running timer is not restarted, or steady movement would keep putting the seek off. It
    // sends whatever position is current when it fires.
    if (!m_frame.isActive()) m_frame.start();
}

void WaveScrubber::sendSeek() {
    if (!m_seekPending) return;
    m_seekPending = false;
    Q_EMIT seekRequested(m_dragProgress);
}

void WaveScrubber::mousePressEvent(QMouseEvent* event) {
    drag(event->position().x());
    event->accept();
}

void WaveScrubber::mouseMoveEvent(QMouseEvent* event) {
    drag(event->position().x());
    event->accept();
}

void WaveScrubber::mouseReleaseEvent(QMouseEvent* event) {
    m_frame.stop();
    sendSeek();
    // Set before m_dragging falls, or progress() would jump back to the value stored before the
    // release.
    m_progress = m_dragProgress;
    m_dragging = false;
    Q_EMIT draggingChanged();
    Q_EMIT progressChanged();
    update();
    Sound::scrollDown.play();
    event->accept();
}

} // namespace sorvel::proto

#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace sorvel::proto {

// The playback bar's wave: three speaker-coloured lines, the played part stronger, a playhead
// with its knob. A press or drag moves the playhead at every change and asks for the seek
// (seekRequested) at most once a frame; the release sends the last position at once and plays
// the end sound. The lines are static pictures, drawn once into two images (their dim and played
// looks) when the size or colours change: a repaint while playing only copies them.
class WaveScrubber : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList colors READ colors WRITE setColors NOTIFY colorsChanged)
    Q_PROPERTY(double progress READ progress WRITE setProgress NOTIFY progressChanged)
    Q_PROPERTY(bool dragging READ dragging NOTIFY draggingChanged)
    Q_PROPERTY(QColor ink READ ink WRITE setInk NOTIFY colorsChanged)
    Q_PROPERTY(QColor accent READ accent WRITE setAccent NOTIFY colorsChanged)

public:
    explicit WaveScrubber(QQuickItem* parent = nullptr);

    [[nodiscard]] QVariantList colors() const { return m_colors; }
    void setColors(const QVariantList& colors);
    [[nodiscard]] double progress() const { return m_dragging ? m_dragProgress : m_progress; }
    void setProgress(double progress);
    [[nodiscard]] bool dragging() const { return m_dragging; }
    [[nodiscard]] QColor ink() const { return m_ink; }
    void setInk(const QColor& ink);
    [[nodiscard]] QColor accent() const { return m_accent; }
    void setAccent(const QColor& accent);

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void colorsChanged();
    void progressChanged();
    void draggingChanged();
    // The played fraction the user asks for.
    void seekRequested(double fraction);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void geometryChange(const QRectF& now, const QRectF& before) override;

private:
    void drag(double x);
    // The lines' two images at that size.
    void drawLines(double w, double h, qreal ratio, const QSize& pixels);
    void sendSeek();

    QVariantList m_colors;
    QColor m_ink{0xF4, 0xEF, 0xE6};
    QColor m_accent{0xF4, 0xEF, 0xE6};
    double m_progress = 0;
    double m_dragProgress = 0;
    bool m_dragging = false;
    bool m_seekPending = false;
    QTimer m_frame;
    QList<QPainterPath> m_paths;
    QImage m_dim;
    QImage m_played;
};

} // namespace sorvel::proto

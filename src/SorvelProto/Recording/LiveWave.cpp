/*
 * Draws the recording page's centre line and up to two level curves. Inputs arrive by property or,
 * with followLevels on, from AudioLevels, and pass through assign, which signals only real
 * changes; that signal requests a repaint. paint asks presentation which levels to show and has
 * curve compute the vertices for the current time. The wave's phase comes from the clock alone, so
 * no animation state is stored between frames.
 */
#include "Recording/LiveWave.h"

#include "Record/AudioLevels.h"

#include <QDateTime>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace sorvel::proto {

namespace {

constexpr double liveWavePi = 3.14159265358979323846;
// Voice.me and P.hair.
const QColor liveWaveMe(0xFF, 0xFF, 0xFF);
// The alpha is 0.12 * 255 + 0.5 = 31.1, cut to 31; the added half makes the cut a rounding.
const QColor liveWaveHair(0xF4, 0xEF, 0xE6, int(0.12 * 255 + 0.5));

} // namespace

LiveWave::LiveWave(QQuickItem* parent)
    : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    connect(this, &LiveWave::inputsChanged, this, [this] { update(); });
}

template <typename T>
void LiveWave::assign(T& field, const T& value) {
    if (field == value) return;
    field = value;
    Q_EMIT inputsChanged();
}

void LiveWave::setRecording(bool value) {
    assign(m_recording, value);
}
void LiveWave::setPaused(bool value) {
    assign(m_paused, value);
}
void LiveWave::setMicrophoneSource(bool value) {
    assign(m_microphoneSource, value);
}
void LiveWave::setSystemSource(bool value) {
    assign(m_systemSource, value);
}
void LiveWave::setMic(double value) {
    assign(m_mic, value);
}
void LiveWave::setSystem(double value) {
    assign(m_system, value);
}
void LiveWave::setAccess(int value) {
    assign(m_access, value);
}
void LiveWave::setTint(const QColor& value) {
    assign(m_tint, value);
}

void LiveWave::setFollowLevels(bool follow) {
    if (follow == followLevels()) return;
    // m_follow is the context of all three connections, so deleting it ends them together. The
    // last levels read stay in place.
    delete m_follow;
    m_follow = nullptr;
    if (follow) {
        m_follow = new QObject(this);
        AudioLevels& levels = AudioLevels::shared();
        const auto read = [this, &levels] {
            setMic(levels.mic());
            setSystem(levels.system());
            setAccess(int(levels.access()));
        };
        for (auto changed :
             {&AudioLevels::micChanged, &AudioLevels::systemChanged, &AudioLevels::accessChanged})
            connect(&levels, changed, m_follow, read);
        // Copies the current values at once, as the meters signal only on their next change.
        read();
    }
    Q_EMIT followLevelsChanged();
}

LiveWavePresentation LiveWave::presentation() const {
    LiveWavePresentation::Inputs inputs;
    inputs.recording = m_recording;
    inputs.paused = m_paused;
    inputs.microphoneSource = m_microphoneSource;
    inputs.systemSource = m_systemSource;
    inputs.mic = m_mic;
    inputs.system = m_system;
    // The clamp keeps an out-of-range property value from becoming an invalid case: 7 is read as
    // 3. The cast relies on both Access enums having the same case order.
    inputs.access = LiveWavePresentation::Access(std::clamp(m_access, 0, 3));
    return LiveWavePresentation::make(inputs);
}

double LiveWave::referenceSeconds() {
    return double(QDateTime::currentMSecsSinceEpoch() - 978307200000LL) / 1000.0;
}

// A width of 100 gives 101 vertices, 0 to 100; a width of 0 or less gives none.
QVector<QPointF> LiveWave::curve(Curve kind, double width, double height, double t, double level) {
    QVector<QPointF> points;
    if (width <= 0) return points;
    const int n = int(width);
    points.reserve(n + 1);
    for (int i = 0; i <= n; ++i) {
        const double x = i;
        // Zero at both ends and 1 in the middle, so the curve meets the centre line at its edges.
        // The max guards against a sine rounded below zero, for which pow with a fractional
        // exponent returns NaN.
        const double envelope = std::pow(std::max(0.0, std::sin(liveWavePi * x / width)), 0.7);
        // The weights add up to 1, so the swing stays within -1 and 1. At height 50 and level 1
        // the curve thus strays at most 0.36 * 50 = 18 from the centre at 25.
        const double swing =
            kind == Curve::microphone
                ? 0.6 * std::sin(2.2 * t + 34 * x / width) + 0.4 * std::sin(13 * x / width - 1.4 * t)
                : 0.6 * std::sin(29 * x / width - 1.63 * t) + 0.4 * std::sin(1.04 * t + 11 * x / width);
        points.append({x, height / 2 + 0.36 * height * envelope * swing * level});
    }
    return points;
}

void LiveWave::paint(QPainter* painter) {
    const double w = width();
    const double h = height();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(liveWaveHair, 1));
    painter->drawLine(QPointF(0, h / 2), QPointF(double(int(w)), h / 2));
    const LiveWavePresentation shown = presentation();
    const double t = referenceSeconds();
    // Takes the colour by value because its alpha is replaced by the given opacity.
    const auto stroke = [&](Curve kind, double level, QColor colour, double opacity) {
        const QVector<QPointF> points = curve(kind, w, h, t, level);
        if (points.isEmpty()) return;
        QPainterPath path(points.first());
        for (int i = 1; i < points.size(); ++i)
            path.lineTo(points[i]);
        colour.setAlphaF(float(opacity));
        QPen pen(colour, 1.2);
        pen.setCapStyle(Qt::RoundCap);
        painter->setPen(pen);
        painter->drawPath(path);
    };
    if (shown.microphoneLevel.value_or(0) > 0)
        stroke(Curve::microphone, *shown.microphoneLevel, liveWaveMe, 0.85);
    // The alpha test must come before stroke, which would overwrite a transparent tint's alpha and
    // draw it as visible black.
    if (shown.systemLevel.value_or(0) > 0 && m_tint.alpha() > 0)
        stroke(Curve::system, *shown.systemLevel, m_tint, 0.95);
}

} // namespace sorvel::proto

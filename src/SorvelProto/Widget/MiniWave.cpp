/*
 * Paints two small animated items, a wave made of sines and a pulsing dot. For the wave, setters
 * and the shared level meters change the inputs, and inputsChanged starts or stops the frame timer
 * according to the derived presentation. The timers only ask for a repaint; the phase comes from
 * LiveWave::referenceSeconds() inside paint(), so late frames cost smoothness but not speed.
 */
#include "Widget/MiniWave.h"

#include "Record/AudioLevels.h"
#include "Recording/LiveWave.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace sorvel::proto {

namespace {

constexpr double miniWavePi = 3.14159265358979323846;
// Voice.me, and P.ink3 at opacity 0.5 for the midline.
const QColor miniWaveMe(0xFF, 0xFF, 0xFF);
// The alpha is 63.75 + 0.5 = 64.25, cut to 64; the added half turns the cut into rounding.
const QColor miniWaveMidline(0xF4, 0xEF, 0xE6, int(0.5 * 0.5 * 255 + 0.5));

} // namespace

MiniWave::MiniWave(QQuickItem* parent)
    : QQuickPaintedItem(parent)
    , m_frames(new QTimer(this)) {
    setAntialiasing(true);
    m_frames->setInterval(33);
    connect(m_frames, &QTimer::timeout, this, [this] { update(); });
    // Connected before the follow() below, whose signal would otherwise find no handler to set the
    // timer.
    connect(this, &MiniWave::inputsChanged, this, [this] {
        if (animates())
            m_frames->start();
        else
            m_frames->stop();
        update();
    });
    AudioLevels& levels = AudioLevels::shared();
    for (auto changed : {&AudioLevels::micChanged, &AudioLevels::systemChanged})
        connect(&levels, changed, this, &MiniWave::follow);
    follow();
}

template <typename T>
void MiniWave::assign(T& field, const T& value) {
    if (field == value) return;
    field = value;
    Q_EMIT inputsChanged();
}

void MiniWave::follow() {
    const AudioLevels& levels = AudioLevels::shared();
    if (m_inputs.mic == levels.mic() && m_inputs.system == levels.system()) return;
    m_inputs.mic = levels.mic();
    m_inputs.system = levels.system();
    // In playback the levels are stored but not announced: they don't affect what is drawn, yet
    // are up to date when the mode returns to recording.
    if (!m_playback) Q_EMIT inputsChanged();
}

void MiniWave::setMode(const QString& mode) {
    // Any name other than "playback" selects recording.
    assign(m_playback, mode == QLatin1String("playback"));
}
void MiniWave::setPlaying(bool value) {
    assign(m_playing, value);
}
void MiniWave::setRecording(bool value) {
    assign(m_inputs.recording, value);
}
void MiniWave::setPaused(bool value) {
    assign(m_inputs.paused, value);
}
void MiniWave::setMicrophoneSource(bool value) {
    assign(m_inputs.microphoneSource, value);
}
void MiniWave::setSystemSource(bool value) {
    assign(m_inputs.systemSource, value);
}
void MiniWave::setTint(const QColor& value) {
    assign(m_tint, value);
}

// A playing clip has no meter behind it, so the microphone curve gets a fixed level of 0.62. A
// stopped clip gets the default presentation, with no level set here.
LiveWavePresentation MiniWave::presentation(const Inputs& inputs) {
    if (inputs.playback) {
        LiveWavePresentation shown;
        if (inputs.playing) {
            shown.microphoneLevel = 0.62;
            shown.animates = true;
        }
        return shown;
    }
    LiveWavePresentation shown = LiveWavePresentation::make(inputs.recording);
    // The small wave shows no meter warning of its own.
    shown.meterWarning.reset();
    return shown;
}

LiveWavePresentation MiniWave::presentation() const {
    return presentation({m_playback, m_playing, m_inputs});
}

// A true flag implies that the matching level holds a value, which is what lets paint()
// dereference it unchecked.
MiniWave::Drawn MiniWave::drawn(const LiveWavePresentation& presentation, bool hasTint) {
    return {presentation.microphoneLevel.value_or(0) > 0, presentation.systemLevel.value_or(0) > 0 && hasTint};
}

// The weights 0.6 and 0.4 add up to 1, so for levels up to 1 the curve stays within 0.42 of the
// height on either side of the middle: at a height of 20, between 1.6 and 18.4. The two sines of
// each kind travel in opposite directions, which keeps the shape changing instead of sliding
// along.
QVector<QPointF> MiniWave::curve(Curve kind, double width, double height, double t, double level) {
    QVector<QPointF> points;
    if (width <= 0) return points;
    const double mid = height * 0.5;
    const double amplitude = height * 0.42;
    const int n = std::max(int(width), 2);
    points.reserve(n + 1);
    for (int x = 0; x <= n; ++x) {
        const double u = x / width;
        // Pins both ends to the middle line. Below a width of 2 there are still three points, so u
        // can pass 1 and the sine turn negative; without the clamp, pow() with the exponent 0.7
        // would give NaN.
        const double envelope = std::pow(std::max(0.0, std::sin(miniWavePi * u)), 0.7);
        const double swing = kind == Curve::microphone
                                 ? 0.6 * std::sin(2.4 * t + 26 * u) + 0.4 * std::sin(11 * u - 1.5 * t)
                                 : 0.6 * std::sin(21 * u - 1.9 * t) + 0.4 * std::sin(1.2 * t + 9 * u);
        points.append({double(x), mid + amplitude * envelope * swing * level});
    }
    return points;
}

void MiniWave::paint(QPainter* painter) {
    const double w = width();
    const double h = height();
    painter->setRenderHint(QPainter::Antialiasing);
    // At level 0 the curve is flat, so the same function yields the midline.
    const QVector<QPointF> midline = curve(Curve::microphone, w, h, 0, 0);
    if (!midline.isEmpty()) {
        painter->setPen(QPen(miniWaveMidline, 1));
        painter->drawPolyline(midline.constData(), int(midline.size()));
    }
    const LiveWavePresentation shown = presentation();
    const Drawn curves = drawn(shown, m_tint.alpha() > 0);
    const double t = LiveWave::referenceSeconds();
    const auto stroke = [&](Curve kind, double level, QColor colour) {
        const QVector<QPointF> points = curve(kind, w, h, t, level);
        QPen pen(colour, 1.2);
        pen.setCapStyle(Qt::RoundCap);
        painter->setPen(pen);
        painter->drawPolyline(points.constData(), int(points.size()));
    };
    if (curves.microphone) stroke(Curve::microphone, *shown.microphoneLevel, miniWaveMe);
    if (curves.system) {
        QColor tint = m_tint;
        // Replaces the tint's own alpha, which counted only in deciding whether there is a tint.
        tint.setAlphaF(0.95f);
        stroke(Curve::system, *shown.systemLevel, tint);
    }
}

RecordingDot::RecordingDot(QQuickItem* parent)
    : QQuickPaintedItem(parent)
    , m_frames(new QTimer(this)) {
    setAntialiasing(true);
    m_frames->setInterval(50);
    connect(m_frames, &QTimer::timeout, this, [this] { update(); });
}

// Maps the sine from -1..1 to 0..1 and then to 0.45..1; at t = 0 it gives 0.725. One breath takes
// 2π / 2.2, about 2.9 seconds.
double RecordingDot::opacityAt(double t) {
    return (std::sin(2.2 * t) * 0.5 + 0.5) * 0.55 + 0.45;
}

void RecordingDot::setActive(bool value) {
    if (m_active == value) return;
    m_active = value;
    if (m_active)
        m_frames->start();
    else
        m_frames->stop();
    Q_EMIT changed();
    update();
}

void RecordingDot::setPausedColor(const QColor& value) {
    if (m_pausedColor == value) return;
    m_pausedColor = value;
    Q_EMIT changed();
    update();
}

void RecordingDot::setAccent(const QColor& value) {
    if (m_accent == value) return;
    m_accent = value;
    Q_EMIT changed();
    update();
}

void RecordingDot::paint(QPainter* painter) {
    painter->setRenderHint(QPainter::Antialiasing);
    QColor fill = m_active ? m_accent : m_pausedColor;
    // Multiplied by the accent's own alpha, so a translucent accent stays so: 0.8 at t = 0 becomes
    // 0.58.
    if (m_active) fill.setAlphaF(float(opacityAt(LiveWave::referenceSeconds()) * fill.alphaF()));
    painter->setPen(Qt::NoPen);
    painter->setBrush(fill);
    // The circle takes the shorter side and is centred: an item of 12 by 8 gets a circle of 8
    // starting at x = 2.
    const double side = std::min(width(), height());
    painter->drawEllipse(QRectF((width() - side) / 2, (height() - side) / 2, side, side));
}

} // namespace sorvel::proto

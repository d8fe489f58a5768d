#pragma once

#include "Recording/LiveWavePresentation.h"

#include <QColor>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QVector>
#include <QtQml/qqmlregistration.h>

class QTimer;

namespace sorvel::proto {

// The small live level line of the widget and its neighbours: a midline, the microphone's curve
// in the user's own colour and the system sound's in the recorded application's tint. In
// recording mode it follows the shared level meters and the recording; in playback mode it moves
// while its clip plays. Redrawn at most 30 times a second, and not at all while nothing moves.
class MiniWave : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // "recording" or "playback".
    Q_PROPERTY(QString mode READ mode WRITE setMode NOTIFY inputsChanged)
    // Playback: the clip is playing.
    Q_PROPERTY(bool playing READ playing WRITE setPlaying NOTIFY inputsChanged)
    // Recording: the recording's state and sources, bound by the view.
    Q_PROPERTY(bool recording READ recording WRITE setRecording NOTIFY inputsChanged)
    Q_PROPERTY(bool paused READ paused WRITE setPaused NOTIFY inputsChanged)
    Q_PROPERTY(bool microphoneSource READ microphoneSource WRITE setMicrophoneSource NOTIFY inputsChanged)
    Q_PROPERTY(bool systemSource READ systemSource WRITE setSystemSource NOTIFY inputsChanged)
    // The system curve's colour; transparent for none.
    Q_PROPERTY(QColor tint READ tint WRITE setTint NOTIFY inputsChanged)
    Q_PROPERTY(bool animates READ animates NOTIFY inputsChanged)

public:
    enum class Curve { microphone, system };

    explicit MiniWave(QQuickItem* parent = nullptr);

    struct Inputs {
        bool playback = false;
        bool playing = false;
        LiveWavePresentation::Inputs recording;
    };
    static LiveWavePresentation presentation(const Inputs& inputs);
    // The curves drawn beside the midline: the microphone's when its level is above 0, the
    // system's when its level is above 0 and a tint is set.
    struct Drawn {
        bool microphone = false;
        bool system = false;
        friend bool operator==(const Drawn&, const Drawn&) = default;
    };
    static Drawn drawn(const LiveWavePresentation& presentation, bool hasTint);
    // One point per whole point of width (at least two), at time t in seconds.
    static QVector<QPointF> curve(Curve kind, double width, double height, double t, double level);

    [[nodiscard]] LiveWavePresentation presentation() const;
    [[nodiscard]] bool animates() const { return presentation().animates; }

    void paint(QPainter* painter) override;

    [[nodiscard]] QString mode() const { return m_playback ? QStringLiteral("playback") : QStringLiteral("recording"); }
    void setMode(const QString& mode);
    [[nodiscard]] bool playing() const { return m_playing; }
    void setPlaying(bool value);
    [[nodiscard]] bool recording() const { return m_inputs.recording; }
    void setRecording(bool value);
    [[nodiscard]] bool paused() const { return m_inputs.paused; }
    void setPaused(bool value);
    [[nodiscard]] bool microphoneSource() const { return m_inputs.microphoneSource; }
    void setMicrophoneSource(bool value);
    [[nodiscard]] bool systemSource() const { return m_inputs.systemSource; }
    void setSystemSource(bool value);
    [[nodiscard]] QColor tint() const { return m_tint; }
    void setTint(const QColor& value);

Q_SIGNALS:
    void inputsChanged();

private:
    template <typename T>
    void assign(T& field, const T& value);
    void follow();

    bool m_playback = false;
    bool m_playing = false;
    LiveWavePresentation::Inputs m_inputs;
    QColor m_tint = Qt::transparent;
    QTimer* m_frames = nullptr;
};

// The widget's recording dot: an 8-point circle breathing in the accent colour while active,
// redrawn at most 20 times a second and not at all while still.
class RecordingDot : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY changed)
    Q_PROPERTY(QColor pausedColor READ pausedColor WRITE setPausedColor NOTIFY changed)
    Q_PROPERTY(QColor accent READ accent WRITE setAccent NOTIFY changed)

public:
    explicit RecordingDot(QQuickItem* parent = nullptr);

    // The fill's opacity at time t, between 0.45 and 1.
    static double opacityAt(double t);

    void paint(QPainter* painter) override;
    [[nodiscard]] bool active() const { return m_active; }
    void setActive(bool value);
    [[nodiscard]] QColor pausedColor() const { return m_pausedColor; }
    void setPausedColor(const QColor& value);
    [[nodiscard]] QColor accent() const { return m_accent; }
    void setAccent(const QColor& value);

Q_SIGNALS:
    void changed();

private:
    bool m_active = false;
    QColor m_pausedColor;
    QColor m_accent;
    QTimer* m_frames = nullptr;
};

} // namespace sorvel::proto

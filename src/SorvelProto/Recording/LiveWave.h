#pragma once

#include "Recording/LiveWavePresentation.h"

#include <QColor>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QVector>
#include <QtQml/qqmlregistration.h>

namespace sorvel::proto {

// The live recording page's line: a straight centre line, the microphone's curve and the system
// sound's curve, swinging with their levels and most in the middle. Its inputs come from the
// shared states by binding; the page's frame animation asks for a redraw while `animates`.
class LiveWave : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool recording MEMBER m_recording WRITE setRecording NOTIFY inputsChanged)
    Q_PROPERTY(bool paused MEMBER m_paused WRITE setPaused NOTIFY inputsChanged)
    Q_PROPERTY(bool microphoneSource MEMBER m_microphoneSource WRITE setMicrophoneSource NOTIFY inputsChanged)
    Q_PROPERTY(bool systemSource MEMBER m_systemSource WRITE setSystemSource NOTIFY inputsChanged)
    Q_PROPERTY(double mic MEMBER m_mic WRITE setMic NOTIFY inputsChanged)
    Q_PROPERTY(double system MEMBER m_system WRITE setSystem NOTIFY inputsChanged)
    // AudioLevels.access as its case index.
    Q_PROPERTY(int access MEMBER m_access WRITE setAccess NOTIFY inputsChanged)
    // The system curve's colour; transparent for none.
    Q_PROPERTY(QColor tint MEMBER m_tint WRITE setTint NOTIFY inputsChanged)
    // Takes mic, system and access from the shared level meters.
    Q_PROPERTY(bool followLevels READ followLevels WRITE setFollowLevels NOTIFY followLevelsChanged)
    Q_PROPERTY(bool animates READ animates NOTIFY inputsChanged)
    Q_PROPERTY(QString meterWarning READ meterWarning NOTIFY inputsChanged)

public:
    enum class Curve { microphone, system };

    explicit LiveWave(QQuickItem* parent = nullptr);

    [[nodiscard]] LiveWavePresentation presentation() const;
    [[nodiscard]] bool animates() const { return presentation().animates; }
    [[nodiscard]] QString meterWarning() const { return presentation().warningName(); }

    // One vertex per point of width, at the absolute time t in seconds.
    static QVector<QPointF> curve(Curve kind, double width, double height, double t, double level);
    // Seconds since 2001-01-01, the clock the phase runs on across pauses.
    static double referenceSeconds();

    void paint(QPainter* painter) override;

    void setRecording(bool value);
    void setPaused(bool value);
    void setMicrophoneSource(bool value);
    void setSystemSource(bool value);
    void setMic(double value);
    void setSystem(double value);
    void setAccess(int value);
    void setTint(const QColor& value);
    [[nodiscard]] bool followLevels() const { return m_follow != nullptr; }
    void setFollowLevels(bool follow);

Q_SIGNALS:
    void inputsChanged();
    void followLevelsChanged();

private:
    template <typename T>
    void assign(T& field, const T& value);

    bool m_recording = false;
    bool m_paused = false;
    bool m_microphoneSource = false;
    bool m_systemSource = false;
    double m_mic = 0;
    double m_system = 0;
    int m_access = 0;
    QColor m_tint = Qt::transparent;
    QObject* m_follow = nullptr;
};

} // namespace sorvel::proto

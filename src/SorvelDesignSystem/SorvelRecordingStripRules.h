#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace sorvel::design {

// What a recording-strip control button shows for its state, decided here so it can be tested.
class SorvelRecordingStripRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    enum Look { Idle, Accent, Ink, Secondary };
    Q_ENUM(Look)

    explicit SorvelRecordingStripRules(QObject* parent = nullptr)
        : QObject(parent) {}

    // tone: "accent", "ink" or "secondary". A button that is neither enabled, busy nor active
    // looks idle whatever its tone.
    Q_INVOKABLE static Look look(const QString& tone, bool enabled, bool busy, bool active);
    Q_INVOKABLE static double opacity(bool enabled, bool busy, bool active);
    Q_INVOKABLE static bool showsRing(bool active, bool reduceMotion) { return active && !reduceMotion; }
    Q_INVOKABLE static bool showsSpinner(bool busy) { return busy; }
    // Presses reach the callback only while the button is enabled.
    Q_INVOKABLE static bool acceptsPress(bool enabled) { return enabled; }
};

} // namespace sorvel::design

#pragma once

#include <QObject>
#include <QString>

namespace sorvel::proto {

// The interface sounds as QML uses them: the switch, and plays by the sound's raw value
// ("tap_click", "swipe_left", …). C++ plays through `Sound` itself; whoever changes the switch
// goes through here, so bindings follow.
class Sounds : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)

public:
    static Sounds& shared();

    [[nodiscard]] bool enabled() const;
    void setEnabled(bool on);

    // An unknown name plays nothing and says so on the console.
    Q_INVOKABLE void tap(const QString& name) const;
    Q_INVOKABLE void play(const QString& name) const;

Q_SIGNALS:
    void enabledChanged();

private:
    Sounds() = default;
};

} // namespace sorvel::proto

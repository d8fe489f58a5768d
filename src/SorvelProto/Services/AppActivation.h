#pragma once

#include <QObject>

namespace sorvel::proto {

// The application became active: one source over QGuiApplication::applicationStateChanged, so
// its listeners can be told so in tests without a window manager.
class AppActivation : public QObject {
    Q_OBJECT

public:
    static AppActivation& shared();

Q_SIGNALS:
    void activated();

private:
    AppActivation();
};

} // namespace sorvel::proto

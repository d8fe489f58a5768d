#pragma once

#include "SorvelDesignSystem/SorvelLaunchTake.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <vector>

class QQmlEngine;
class QJSEngine;

namespace sorvel::proto {

// The launch intro's controller: whether the splash is to be shown, the one typing take that the
// logo and the sound both follow, and the start-up work held back until the splash has gone.
// Main thread only.
class LaunchIntro : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)

public:
    // Running by "sorvel.proto.launchIntro", read once, with a varied take of eight keys.
    static LaunchIntro& shared();
    static LaunchIntro* create(QQmlEngine*, QJSEngine*);
    // No default: QML would build an instance of its own through it.
    explicit LaunchIntro(bool running, QObject* parent = nullptr);
    LaunchIntro(bool running, const design::SorvelLaunchTake& take, QObject* parent = nullptr);

    [[nodiscard]] bool isRunning() const { return m_isRunning; }
    [[nodiscard]] const design::SorvelLaunchTake& take() const { return m_take; }
    // Queued while the intro runs, else run at once.
    void afterIntro(std::function<void()> action);
    [[nodiscard]] std::size_t pendingCount() const { return m_pending.size(); }

    // Ends the intro and runs what waited for it, in the order it was added.
    Q_INVOKABLE void finish();
    // The launch sound, at most once per process and only with interface sounds on.
    Q_INVOKABLE void startSound();

Q_SIGNALS:
    void isRunningChanged();
    void pendingChanged();

private:
    bool m_isRunning;
    design::SorvelLaunchTake m_take;
    bool m_soundStarted = false;
    std::vector<std::function<void()>> m_pending;
};

} // namespace sorvel::proto

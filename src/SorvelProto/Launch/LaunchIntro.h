#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <vector>

class QQmlEngine;
class QJSEngine;

namespace sorvel::proto {

// The launch intro's gate on the deferred start-up work: while it runs, that work waits in
// pending and finish() runs it in order. The intro itself comes with its screen; until then it
// never runs, so the deferred start-up runs within the start-up task. Main thread only.
class LaunchIntro : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)

public:
    static LaunchIntro& shared();
    static LaunchIntro* create(QQmlEngine*, QJSEngine*);
    // No default: QML would build an instance of its own through it.
    explicit LaunchIntro(bool running, QObject* parent = nullptr);

    [[nodiscard]] bool isRunning() const { return m_isRunning; }
    // Appends an action that finish() runs.
    void defer(std::function<void()> action);
    [[nodiscard]] std::size_t pendingCount() const { return m_pending.size(); }

    // Ends the intro and runs what waited for it, in the order it was added.
    Q_INVOKABLE void finish();

Q_SIGNALS:
    void isRunningChanged();
    void pendingChanged();

private:
    bool m_isRunning;
    std::vector<std::function<void()>> m_pending;
};

} // namespace sorvel::proto

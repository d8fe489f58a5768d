#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <atomic>

class QQmlEngine;
class QJSEngine;
class QQuickWindow;

namespace sorvel::proto {

// Bounds what the main window's drawing keeps. Qt Quick 6.4's batch renderer keeps every batch it
// ever drew in a pool, each with the vertex and index buffers of the largest content it held, and
// frees them only with the renderer; on a software rasterizer those buffers are the process's own
// memory, so a day of page visits grew the window by hundreds of MiB. So once a page has arrived
// and the window has settled, at most once each minimumInterval, the renderer is dropped on the
// render thread and the next frame builds a new one from the same nodes: the picture does not
// change, and the shaders and pipelines stay. Main thread.
class SceneRenewal : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Renewals since the start.
    Q_PROPERTY(int renewals READ renewals NOTIFY renewed)
    // The latest renewal's frame: from its request to the swap of the frame that built the new
    // renderer, in ms (-1 before the first).
    Q_PROPERTY(int lastFrameMs READ lastFrameMs NOTIFY renewed)
    // The slowest such frame since the start, in ms.
    Q_PROPERTY(int slowestFrameMs READ slowestFrameMs NOTIFY renewed)

public:
    // Quiet after the latest page before the renewal: past the slide, before the next look.
    static constexpr int settleMs = 800;
    static constexpr int minimumIntervalMs = 30000;
    // A renewal frame slower than this is journalled.
    static constexpr int slowFrameMs = 200;

    static SceneRenewal& shared();
    static SceneRenewal* create(QQmlEngine*, QJSEngine*);

    // Watches the window (the main one) from now on.
    void watch(QQuickWindow* window);
    // A page has arrived in one of the window's slots.
    Q_INVOKABLE void pageSettled();
    // Drops the renderer now, whatever the interval; false when there is no window to renew.
    Q_INVOKABLE bool renewNow();

    [[nodiscard]] int renewals() const { return m_renewals; }
    [[nodiscard]] int lastFrameMs() const { return m_lastFrameMs; }
    [[nodiscard]] int slowestFrameMs() const { return m_slowestFrameMs; }

Q_SIGNALS:
    void renewed();

private:
    SceneRenewal();
    void settled();
    void frameSwapped();

    QPointer<QQuickWindow> m_window;
    QTimer m_settle;
    QElapsedTimer m_sinceLast;
    // When the latest renewal was asked, in steady-clock ns: set on the main thread, read on the
    // render thread at the swap.
    std::atomic<qint64> m_requestedNs{0};
    std::atomic<bool> m_waitingForFrame{false};
    int m_renewals = 0;
    int m_lastFrameMs = -1;
    int m_slowestFrameMs = -1;
};

} // namespace sorvel::proto

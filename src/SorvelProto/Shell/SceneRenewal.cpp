#include "SceneRenewal.h"

#include "Journal/Trace.h"
#include "Services/RendererDrop.h"

#include <QQuickWindow>
#include <QRunnable>
#include <QWindow>
#include <chrono>

namespace sorvel::proto {

namespace {

qint64 steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

SceneRenewal& SceneRenewal::shared() {
    static SceneRenewal* instance = new SceneRenewal;
    return *instance;
}

SceneRenewal* SceneRenewal::create(QQmlEngine*, QJSEngine*) {
    QQmlEngine::setObjectOwnership(&shared(), QQmlEngine::CppOwnership);
    return &shared();
}

SceneRenewal::SceneRenewal() {
    m_settle.setSingleShot(true);
    m_settle.setInterval(settleMs);
    connect(&m_settle, &QTimer::timeout, this, &SceneRenewal::settled);
}

void SceneRenewal::watch(QQuickWindow* window) {
    if (!window || m_window == window) return;
    m_window = window;
    // Emitted on the render thread.
    connect(window, &QQuickWindow::frameSwapped, this, &SceneRenewal::frameSwapped, Qt::DirectConnection);
}

void SceneRenewal::pageSettled() {
    m_settle.start();
}

void SceneRenewal::settled() {
    if (m_sinceLast.isValid() && m_sinceLast.elapsed() < minimumIntervalMs) return;
    renewNow();
}

bool SceneRenewal::renewNow() {
    QQuickWindow* window = m_window;
    if (!window || !window->isExposed() || window->visibility() == QWindow::Minimized) return false;
    m_sinceLast.start();
    m_requestedNs = steadyNs();
    window->scheduleRenderJob(QRunnable::create([this, window] {
                                  RendererDrop::now(window);
                                  m_waitingForFrame = true;
                              }),
                              QQuickWindow::BeforeSynchronizingStage);
    window->update();
    return true;
}

void SceneRenewal::frameSwapped() {
    if (!m_waitingForFrame.exchange(false)) return;
    const int ms = int((steadyNs() - m_requestedNs.load()) / 1000000);
    QMetaObject::invokeMethod(
        this,
        [this, ms] {
            ++m_renewals;
            m_lastFrameMs = ms;
            m_slowestFrameMs = std::max(m_slowestFrameMs, ms);
            if (ms > slowFrameMs)
                Trace::write(Trace::Kind::state,
                             QStringLiteral("отрисовка: кадр после сброса пакетов занял %1 мс").arg(ms));
            Q_EMIT renewed();
        },
        Qt::QueuedConnection);
}

} // namespace sorvel::proto

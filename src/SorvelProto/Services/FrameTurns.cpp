#include "FrameTurns.h"

#include "Journal/Trace.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPlatformSurfaceEvent>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <atomic>
#include <mutex>

namespace sorvel::proto::FrameTurns {
namespace {

enum class Turns { unknown, on, off };

std::atomic<Turns> turns{Turns::unknown};
std::mutex frame;
// Whether this render thread holds the lock for the frame it draws.
thread_local bool holding = false;

// On the render thread, with the window's context current.
QString rendererOf(QQuickWindow* window) {
    QSGRendererInterface* graphics = window->rendererInterface();
    if (!graphics || graphics->graphicsApi() != QSGRendererInterface::OpenGL) return {};
    auto* context = static_cast<QOpenGLContext*>(
        graphics->getResource(window, QSGRendererInterface::OpenGLContextResource));
    if (!context || QOpenGLContext::currentContext() != context) return {};
    const auto* name = reinterpret_cast<const char*>(context->functions()->glGetString(GL_RENDERER));
    return name ? QString::fromLatin1(name) : QString();
}

void decide(QQuickWindow* window) {
    if (turns.load() != Turns::unknown) return;
    const QString renderer = rendererOf(window);
    const Turns decided = takesTurns(renderer) ? Turns::on : Turns::off;
    Turns expected = Turns::unknown;
    if (!turns.compare_exchange_strong(expected, decided) || decided == Turns::off) return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [renderer] {
            Trace::write(Trace::Kind::state, QStringLiteral("отрисовка: программный драйвер (") + renderer +
                                                 QStringLiteral(") - окна рисуют кадры по очереди"));
        },
        Qt::QueuedConnection);
}

class SurfaceWatch final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::PlatformSurface &&
            static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
                QPlatformSurfaceEvent::SurfaceCreated)
            if (auto* window = qobject_cast<QQuickWindow*>(object)) watch(window);
        return false;
    }
};

} // namespace

// Named, not a lambda: a render thread waiting here is read by name in a hang's stacks.
void waitForTurn() {
    if (holding || turns.load() == Turns::off) return;
    frame.lock();
    holding = true;
}

void endTurn() {
    if (!holding) return;
    holding = false;
    frame.unlock();
}

bool takesTurns(const QString& renderer) {
    for (const char* software : {"llvmpipe", "softpipe", "swrast"})
        if (renderer.contains(QLatin1String(software), Qt::CaseInsensitive)) return true;
    return false;
}

bool active() {
    return turns.load() != Turns::off;
}

void watch(QQuickWindow* window) {
    static const char* const watched = "sorvelFrameTurns";
    if (!window || window->property(watched).toBool()) return;
    window->setProperty(watched, true);
    QObject::connect(window, &QQuickWindow::sceneGraphInitialized, window, [window] { decide(window); },
                     Qt::DirectConnection);
    // The frame's two ends always come in pairs, on the window's render thread.
    QObject::connect(window, &QQuickWindow::beforeFrameBegin, window, &waitForTurn, Qt::DirectConnection);
    QObject::connect(window, &QQuickWindow::afterFrameEnd, window, &endTurn, Qt::DirectConnection);
}

void install() {
    auto* app = QCoreApplication::instance();
    static bool installed = false;
    if (!app || installed) return;
    installed = true;
    app->installEventFilter(new SurfaceWatch(app));
    for (QWindow* window : QGuiApplication::topLevelWindows()) watch(qobject_cast<QQuickWindow*>(window));
}

} // namespace sorvel::proto::FrameTurns

#include "Services/FirstFrame.h"

#include <QGuiApplication>
#include <QPointer>
#include <QQuickWindow>
#include <QTimer>
#include <QWindow>
#include <memory>

namespace sorvel::proto {

namespace {

const char* const drawnProperty = "sorvelFirstFrameDrawn";

QWindow* mainWindow() {
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (window->title() == QLatin1String("SORVEL")) return window;
    return nullptr;
}

// One wait: runs the work once, at the window's first swapped frame or at the ceiling, whichever
// comes first.
void wait(QQuickWindow& window, QPointer<QObject> context, std::function<void()> work) {
    auto* waiting = new QObject(&window);
    auto once = [waiting, context, work = std::move(work)] {
        if (!waiting->property("done").toBool() && context) work();
        waiting->setProperty("done", true);
        waiting->deleteLater();
    };
    // Emitted on the render thread: the receiver's thread, the main one, runs the work.
    QObject::connect(&window, &QQuickWindow::frameSwapped, waiting, [&window, once] {
        window.setProperty(drawnProperty, true);
        once();
    }, Qt::QueuedConnection);
    QTimer::singleShot(FirstFrame::ceiling, waiting, once);
}

} // namespace

void FirstFrame::after(QObject* context, std::function<void()> work) {
    // The window is made after the start-up code that asks; it is looked for when the loop runs.
    QTimer::singleShot(0, context, [context, work = std::move(work)]() mutable {
        auto* window = qobject_cast<QQuickWindow*>(mainWindow());
        if (!window || window->property(drawnProperty).toBool()) {
            work();
            return;
        }
        wait(*window, context, std::move(work));
    });
}

} // namespace sorvel::proto

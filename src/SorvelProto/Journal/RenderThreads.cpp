#include "RenderThreads.h"

#include "HangSampler.h"

#include <QCoreApplication>
#include <QEvent>
#include <QQuickWindow>
#include <QSet>

namespace sorvel::proto::RenderThreads {
namespace {

// «SORVEL» (mainWindow): as a person and a developer tell the window.
QString nameOf(const QQuickWindow& window) {
    const QString title = window.title();
    const QString name = window.objectName();
    if (title.isEmpty()) return name.isEmpty() ? QString::fromLatin1(window.metaObject()->className()) : name;
    return QStringLiteral("«") + title + QStringLiteral("»") + (name.isEmpty() ? QString() : QStringLiteral(" (") + name + QLatin1Char(')'));
}

// Sees every event of the application's windows: the first one of a window connects its scene
// graph's start and end, and each tells which window the main thread turns to.
class Windows final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!watched->isWindowType()) return false;
        auto* window = qobject_cast<QQuickWindow*>(watched);
        if (!window) return false;
        HangSampler::turningTo(window);
        if (!m_seen.contains(window)) adopt(window);
        if (event->type() == QEvent::Show || event->type() == QEvent::Expose)
            HangSampler::nameThread(window, nameOf(*window));
        return false;
    }

private:
    void adopt(QQuickWindow* window) {
        m_seen.insert(window);
        HangSampler::nameThread(window, nameOf(*window));
        // The scene graph starts and ends on the render thread (on the main thread in a loop without one).
        connect(window, &QQuickWindow::sceneGraphInitialized, window, [window] { HangSampler::watchThread(window); },
                Qt::DirectConnection);
        connect(window, &QQuickWindow::sceneGraphInvalidated, window, [window] { HangSampler::forgetThread(window); },
                Qt::DirectConnection);
        // Right before the main thread hands the frame over and waits for it.
        connect(window, &QQuickWindow::afterAnimating, window, [window] { HangSampler::turningTo(window); },
                Qt::DirectConnection);
        connect(window, &QObject::destroyed, this, [this, window] {
            m_seen.remove(window);
            HangSampler::dropThread(window);
        });
    }

    QSet<const QQuickWindow*> m_seen;
};

} // namespace

void watch() {
    static Windows* windows = [] {
        auto* made = new Windows;
        QCoreApplication::instance()->installEventFilter(made);
        return made;
    }();
    Q_UNUSED(windows);
}

} // namespace sorvel::proto::RenderThreads

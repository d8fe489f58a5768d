/*
 * Sees each left press in the application's windows and signals those that miss the field. A new
 * watcher takes the filter and the shared slot from the older one, and the destructor clears them
 * only while they are still its own.
 */
#include "ClickOutsideWatcher.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>

namespace sorvel::proto {
namespace {

QPointer<ClickOutsideWatcher>& installed() {
    static QPointer<ClickOutsideWatcher> watcher;
    return watcher;
}

} // namespace

ClickOutsideWatcher::ClickOutsideWatcher(QObject* parent)
    : QObject(parent) {
    if (ClickOutsideWatcher* older = installed()) QCoreApplication::instance()->removeEventFilter(older);
    installed() = this;
    QCoreApplication::instance()->installEventFilter(this);
}

ClickOutsideWatcher::~ClickOutsideWatcher() {
    // A replaced watcher has already lost its filter; clearing the slot here would forget the
    // newer one.
    if (installed() == this) {
        QCoreApplication::instance()->removeEventFilter(this);
        installed() = nullptr;
    }
}

ClickOutsideWatcher* ClickOutsideWatcher::active() {
    return installed();
}

QQuickItem* ClickOutsideWatcher::field() const {
    return m_field;
}

void ClickOutsideWatcher::setField(QQuickItem* field) {
    if (m_field == field) return;
    m_field = field;
    Q_EMIT fieldChanged();
}

bool ClickOutsideWatcher::eventFilter(QObject* watched, QEvent* event) {
    // Qt hands the same press on to items too, so counting only the window's signals it once.
    if (event->type() != QEvent::MouseButtonPress || !qobject_cast<QQuickWindow*>(watched)) return false;
    const auto* press = static_cast<QMouseEvent*>(event);
    if (press->button() != Qt::LeftButton) return false;
    // A press in another window, or with the field gone, is outside.
    const bool inside = m_field && m_field->window() == watched &&
                        m_field->contains(m_field->mapFromScene(press->scenePosition()));
    if (!inside) Q_EMIT pressedOutside();
    return false;
}

} // namespace sorvel::proto

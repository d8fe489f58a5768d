/*
 * Takes Escape for the whole application through an event filter on the application object. One
 * static pointer names the watch in charge, and start() and stop() keep it in step with the
 * installed filter.
 */
#include "EscapeWatch.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>

namespace sorvel::proto {
namespace {

QPointer<EscapeWatch>& installed() {
    // A QPointer turns null by itself when its object is destroyed.
    static QPointer<EscapeWatch> watch;
    return watch;
}

} // namespace

EscapeWatch::EscapeWatch(QQuickItem* parent)
    : QQuickItem(parent) {
    start();
}

EscapeWatch::~EscapeWatch() {
    stop();
}

bool EscapeWatch::watching() const {
    return installed() == this;
}

void EscapeWatch::start() {
    if (EscapeWatch* earlier = installed(); earlier && earlier != this) earlier->stop();
    if (installed() == this) return;
    QCoreApplication::instance()->installEventFilter(this);
    installed() = this;
}

void EscapeWatch::stop() {
    // A replaced watch ends here when it is destroyed later, so it cannot clear the pointer that
    // now names its successor.
    if (installed() != this) return;
    QCoreApplication::instance()->removeEventFilter(this);
    installed() = nullptr;
}

bool EscapeWatch::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        emit escape();
        return true;
    }
    // The release and shortcut probes of the same key would still reach the views under the sheet.
    if ((event->type() == QEvent::KeyRelease || event->type() == QEvent::ShortcutOverride) &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
        return true;
    return QQuickItem::eventFilter(watched, event);
}

} // namespace sorvel::proto

#include "Shell/TextKeys.h"

#include "Launch/Tour.h"
#include "Shell/RootLayout.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>

namespace sorvel::proto::TextKeys {

namespace {

class Router final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::ShortcutOverride) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (!routes(QGuiApplication::focusObject(), *key)) return false;
        // Accepted, the key is delivered to the field as a press and matches no shortcut.
        key->accept();
        return true;
    }
};

} // namespace

bool keepsKey(int key, Qt::KeyboardModifiers modifiers) {
    const Qt::KeyboardModifiers held = modifiers & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    if (held == Qt::NoModifier)
        return key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Left ||
               key == Qt::Key_Right;
    if (held == Qt::ControlModifier)
        return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down ||
               key == Qt::Key_Backspace || key == Qt::Key_Delete || key == Qt::Key_Return || key == Qt::Key_Enter ||
               key == Qt::Key_Z;
    return false;
}

bool routes(const QObject* focus, const QKeyEvent& event) {
    if (!RootLayout::isEditableText(focus) || Tour::shared().active()) return false;
    return keepsKey(event.key(), event.modifiers());
}

void install() {
    static Router* router = nullptr;
    if (router || !QCoreApplication::instance()) return;
    router = new Router(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(router);
}

} // namespace sorvel::proto::TextKeys

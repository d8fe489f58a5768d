#pragma once

#include <QObject>

class QKeyEvent;

namespace sorvel::proto {

// Keeps typing keys with the text field being typed in: while the focus is in an editable text
// field and the guided tour is not running, Space, Return, Left and Right, and Ctrl with an arrow,
// Backspace, Delete, Return or Z go to the field and never to a menu shortcut. Shortcuts are
// matched before the key press is delivered, so the routing claims the shortcut override. Main
// thread; installed once for the whole application.
namespace TextKeys {

void install();
// Whether the field keeps this key: the field is editable and the tour is not running.
bool keepsKey(int key, Qt::KeyboardModifiers modifiers);
bool routes(const QObject* focus, const QKeyEvent& event);

} // namespace TextKeys
} // namespace sorvel::proto

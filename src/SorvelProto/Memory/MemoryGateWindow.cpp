/*
 * Holds at most one pending addition and runs it only after the user confirms. show stores it
 * while a host is attached; confirm runs it, and later or the last detach drops it.
 */
#include "MemoryGateWindow.h"

#include "Journal/Trace.h"

#include <QJSEngine>

namespace sorvel::proto {

MemoryGateWindow& MemoryGateWindow::shared() {
    static MemoryGateWindow* gate = new MemoryGateWindow;
    return *gate;
}

MemoryGateWindow* MemoryGateWindow::create(QQmlEngine*, QJSEngine*) {
    // Without C++ ownership the QML engine could delete the shared object.
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

void MemoryGateWindow::show(const QString& title, std::function<void()> onAdd) {
    if (m_open) return;
    if (m_hosts <= 0) {
        Trace::write(Trace::Kind::failure, QStringLiteral("память: некуда показать объяснение - окна не нашлось"));
        return;
    }
    m_title = title;
    m_onAdd = std::move(onAdd);
    m_open = true;
    Q_EMIT openChanged();
    Trace::write(Trace::Kind::state, QStringLiteral("память: показано объяснение перед первым добавлением"));
}

void MemoryGateWindow::confirm() {
    if (!m_open) return;
    // Taken out before close(), whose signal may run handlers that open the gate again and store a
    // new action.
    const std::function<void()> onAdd = std::exchange(m_onAdd, {});
    close();
    if (onAdd) onAdd();
}

void MemoryGateWindow::later() {
    m_onAdd = {};
    close();
}

void MemoryGateWindow::close() {
    if (!m_open) return;
    m_open = false;
    Q_EMIT openChanged();
}

void MemoryGateWindow::attach() {
    ++m_hosts;
}

void MemoryGateWindow::detach() {
    if (--m_hosts <= 0) {
        m_hosts = 0;
        later();
    }
}

} // namespace sorvel::proto

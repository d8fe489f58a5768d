/*
 * Keeps the viewer's list of screenshots, the index shown and whether it is open. Path, title and
 * position are computed from these on each read, so one changed() signal refreshes them all.
 * show() fills the state, step() moves the index within the list, and close() empties it.
 */
#include "ShotWindow.h"

#include "SorvelProto/Playback/Sound.h"
#include "SorvelProto/Services/FileManagerReveal.h"

#include <QJSEngine>

namespace sorvel::proto {

ShotWindow& ShotWindow::shared() {
    static ShotWindow* instance = new ShotWindow(nullptr);
    return *instance;
}

ShotWindow* ShotWindow::create(QQmlEngine*, QJSEngine*) {
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

ShotWindow::ShotWindow(QObject* parent)
    : QObject(parent) {}

// The bounds test covers a closed viewer and an empty list; path() and title() rest on the empty
// map it returns.
QVariantMap ShotWindow::shown() const {
    if (m_index < 0 || m_index >= m_shots.size()) return {};
    return m_shots.at(m_index).toMap();
}

QString ShotWindow::path() const {
    return shown().value(QStringLiteral("path")).toString();
}

QString ShotWindow::title() const {
    const QVariantMap shot = shown();
    if (shot.isEmpty()) return QStringLiteral("Снимок");
    return QStringLiteral("Снимок · ") + shot.value(QStringLiteral("clock")).toString();
}

QString ShotWindow::position() const {
    if (m_shots.size() < 2) return {};
    return QString::number(m_index + 1) + QStringLiteral(" из ") + QString::number(m_shots.size());
}

void ShotWindow::show(const QVariantList& shots, int second) {
    // A viewer already open is closed first with its own changed(), so views pass through the
    // closed state before the new list appears.
    close();
    int at = 0;
    for (int i = 0; i < shots.size(); ++i)
        if (shots.at(i).toMap().value(QStringLiteral("second")).toInt() == second) {
            at = i;
            break;
        }
    m_shots = shots;
    m_index = at;
    m_open = true;
    Q_EMIT changed();
}

void ShotWindow::close() {
    if (!m_open) return;
    m_open = false;
    m_shots.clear();
    m_index = 0;
    Q_EMIT changed();
}

// After close() the list is empty, so a step does nothing then, and the sound follows only a real
// move.
void ShotWindow::step(int by) {
    const int next = m_index + by;
    if (next < 0 || next >= m_shots.size()) return;
    m_index = next;
    Q_EMIT changed();
    Sound::select.tap();
}

void ShotWindow::reveal() {
    const QString file = path();
    if (file.isEmpty()) return;
    FileManagerReveal::showFile(file, m_bus, FileManagerReveal::journalledOnce(QStringLiteral("снимок")));
}

} // namespace sorvel::proto

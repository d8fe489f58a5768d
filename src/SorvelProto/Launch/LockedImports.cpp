/*
 * Passes offered files straight to the `import` callback while the app lock is open and keeps them
 * while it is closed. When AppLock reports a change and is open, release() hands over the whole
 * list at once. The list, its set and the refused count describe one closed period and are reset
 * together.
 */
#include "Launch/LockedImports.h"

#include "Journal/Trace.h"
#include "Launch/AppLock.h"

#include <QJSEngine>

namespace sorvel::proto {

LockedImports& LockedImports::shared() {
    static LockedImports* instance = new LockedImports(AppLock::shared());
    return *instance;
}

LockedImports* LockedImports::create(QQmlEngine*, QJSEngine*) {
    // Otherwise the QML engine would take the object create() returns as its own and delete it.
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

LockedImports::LockedImports(AppLock& lock, QObject* parent)
    : QObject(parent)
    , m_lock(lock) {
    // The signal comes for closing too, so the state is asked. The lock is held by reference and
    // must outlive this object.
    connect(&lock, &AppLock::lockedChanged, this, [this] {
        if (!m_lock.locked()) release();
    });
}

void LockedImports::offer(const QStringList& files) {
    if (files.isEmpty()) return;
    if (!m_lock.locked()) {
        // `import` must be set by now: files offered with the lock open are not kept.
        if (import) import(files);
        return;
    }
    qsizetype refused = 0;
    for (const QString& file : files) {
        // Checked before the limit, so a repeated file counts as neither waiting nor refused. With
        // 99 waiting, three new files give one taken and two refused.
        if (m_held.contains(file)) continue;
        if (m_waiting.size() >= maximumWaiting) {
            ++refused;
            continue;
        }
        m_held.insert(file);
        m_waiting.append(file);
    }
    // The notice shows this total over all offers; the journal line shows this call's share.
    m_refused += refused;
    QString line = QStringLiteral("замок: файлов на импорт ждут открытия - %1").arg(m_waiting.size());
    if (refused > 0)
        line += QStringLiteral(", не принято - %1 (ждут не больше %2)").arg(refused).arg(maximumWaiting);
    Trace::write(Trace::Kind::state, line);
    Q_EMIT changed();
}

QString LockedImports::notice() const {
    if (m_waiting.isEmpty()) return {};
    QString text = QStringLiteral("Присланные файлы (%1) встанут в очередь, когда SORVEL откроют.")
                       .arg(m_waiting.size());
    if (m_refused > 0)
        text += QStringLiteral(" Ещё %1 не приняты: за замком ждут не больше %2 файлов.")
                    .arg(m_refused)
                    .arg(maximumWaiting);
    return text;
}

void LockedImports::release() {
    // Nothing can have been refused either, as that takes a full list.
    if (m_waiting.isEmpty()) return;
    // Emptied before the signal and the callback, so notice() already reads empty in both.
    const QStringList files = std::exchange(m_waiting, {});
    m_held.clear();
    m_refused = 0;
    Trace::write(Trace::Kind::state, QStringLiteral("замок: файлы на импорт пошли в очередь - %1").arg(files.size()));
    Q_EMIT changed();
    if (import) import(files);
}

} // namespace sorvel::proto

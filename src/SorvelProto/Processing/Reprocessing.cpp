/*
 * Keeps the list of running retranscriptions and publishes the newest one's title and start. begin
 * and end change the list, then show derives the published pair from it and hands the shared
 * object's pair to WorkInProgress before emitting changed.
 */
#include "Reprocessing.h"

#include "WorkInProgress.h"

#include <QJSEngine>
#include <algorithm>

namespace sorvel::proto {

Reprocessing::Reprocessing(QObject* parent)
    : QObject(parent) {}

Reprocessing& Reprocessing::shared() {
    static Reprocessing* indicator = new Reprocessing(nullptr);
    return *indicator;
}

Reprocessing* Reprocessing::create(QQmlEngine*, QJSEngine*) {
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

quint64 Reprocessing::begin(const QString& title, const QDateTime& since) {
    const quint64 token = m_next++;
    m_running.push_back({token, title, since});
    show();
    return token;
}

void Reprocessing::end(quint64 token) {
    // An unknown or already ended token removes nothing.
    std::erase_if(m_running, [token](const Entry& entry) { return entry.token == token; });
    show();
}

void Reprocessing::show() {
    std::optional<QString> title;
    std::optional<QDateTime> since;
    if (!m_running.empty()) {
        title = m_running.back().title;
        since = m_running.back().since;
    }
    // With A and then B running, ending A leaves B's pair in place, so no signal is sent.
    if (title == m_title && since == m_since) return;
    m_title = std::move(title);
    m_since = std::move(since);
    if (this == &shared()) WorkInProgress::shared().setReprocessing(m_title, m_since);
    Q_EMIT changed();
}

} // namespace sorvel::proto

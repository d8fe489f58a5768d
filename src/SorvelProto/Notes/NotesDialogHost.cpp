/*
 * Turns a question asked by a coroutine into a signal and its answer back into a return value. The
 * prompt installed here stores a pending entry under a fresh number, emits that number with the
 * question and suspends; the answer finds the entry by number and wakes the coroutine.
 */
#include "Notes/NotesDialogHost.h"

#include "Notes/NotesDialogs.h"
#include "SorvelStorage/Async/Event.h"

#include <QPointer>

namespace sorvel::proto {

// Shared by the map and the suspended coroutine, so it outlives its removal from the map and the
// host itself.
struct NotesDialogHost::Pending {
    async::Event answered;
    std::optional<int> chosen;
};

namespace {

QPointer<NotesDialogHost>& servingHost() {
    static QPointer<NotesDialogHost> host;
    return host;
}

} // namespace

NotesDialogHost::NotesDialogHost(QObject* parent)
    : QObject(parent) {
    servingHost() = this;
    NotesDialogs::shared().movePrompt = [](QString note, QStringList choices, int selected) {
        // The coroutine lambda captures nothing: its closure is a temporary, while by-value
        // parameters live on in the coroutine's frame.
        return [](QString note, QStringList choices, int selected) -> QCoro::Task<std::optional<int>> {
            const QPointer<NotesDialogHost> host = servingHost();
            if (!host) co_return std::nullopt;
            const int request = ++host->m_next;
            auto pending = std::make_shared<Pending>();
            // Stored before the signal, so an answer given during the emit already finds it.
            host->m_pending.emplace(request, pending);
            Q_EMIT host->moveRequested(request, note, choices, selected);
            co_await pending->answered;
            co_return pending->chosen;
        }(std::move(note), std::move(choices), selected);
    };
}

NotesDialogHost::~NotesDialogHost() {
    for (auto& [request, pending] : m_pending)
        pending->answered.set();
}

void NotesDialogHost::answerMove(int request, int index) {
    const auto found = m_pending.find(request);
    if (found == m_pending.end()) return;
    const std::shared_ptr<Pending> pending = found->second;
    m_pending.erase(found);
    // A negative index leaves chosen empty, which the waiting coroutine returns as a cancel.
    if (index >= 0) pending->chosen = index;
    pending->answered.set();
}

} // namespace sorvel::proto

#include "InterruptedWork.h"

#include "ImportQueue.h"
#include "Journal/Trace.h"
#include "Library/Library.h"
#include "Library/Title.h"
#include "ProcessingState.h"
#include "Reprocessing.h"
#include "Retranscribe.h"
#include "Services/TransientNotice.h"

#include <utility>

namespace sorvel::proto {

InterruptedWork::InterruptedWork(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_dependencies(dependencies) {
    if (!m_dependencies.library) m_dependencies.library = &Library::shared();
    if (!m_dependencies.processing) m_dependencies.processing = &ProcessingState::shared();
    if (!m_dependencies.retranscribe) m_dependencies.retranscribe = &Retranscribe::shared();
    if (!m_dependencies.reprocessing) m_dependencies.reprocessing = &Reprocessing::shared();
    if (!m_dependencies.imports) m_dependencies.imports = &ImportQueue::shared();
    connect(m_dependencies.processing, &ProcessingState::busyChanged, this, &InterruptedWork::next);
    connect(m_dependencies.reprocessing, &Reprocessing::changed, this, &InterruptedWork::next);
    connect(m_dependencies.imports, &ImportQueue::jobsChanged, this, &InterruptedWork::next);
}

InterruptedWork& InterruptedWork::shared() {
    static InterruptedWork* work = new InterruptedWork({});
    return *work;
}

double InterruptedWork::seconds(const QString& length) {
    double total = 0;
    const QStringList parts = length.split(u':');
    if (parts.size() < 2 || parts.size() > 3) return 0;
    for (const QString& part : parts) {
        bool read = false;
        const int value = part.toInt(&read);
        if (!read || value < 0) return 0;
        total = total * 60 + value;
    }
    return total;
}

void InterruptedWork::resume() {
    if (std::exchange(m_resumed, true)) return;
    Library& library = *m_dependencies.library;
    QStringList titles;
    // In the order they were made, as their work once stood in line.
    const QList<int>& cut = library.cutAtStart();
    for (auto at = cut.crbegin(); at != cut.crend(); ++at) {
        const std::optional<Item> item = library.item(*at);
        const std::optional<RecordProcessingState> state = library.processingState(*at);
        const std::optional<QString> audio = library.audio(*at);
        if (!item || !audio || !stillCut(*at)) continue;
        switch (state->identity.kind) {
        case ProcessingIdentity::Kind::recording:
            Trace::write(Trace::Kind::action, QStringLiteral("разбор: продолжаю прерванный item=%1").arg(item->id));
            // Begun again under the identity it had: the same record, a new attempt.
            m_dependencies.processing->start(item->title, audio, state->identity.text, item->date,
                                             seconds(item->duration), {}, {}, {}, std::nullopt);
            break;
        case ProcessingIdentity::Kind::retranscription:
            Trace::write(Trace::Kind::action,
                         QStringLiteral("повторный разбор: продолжаю прерванный item=%1").arg(item->id));
            m_retranscriptions.push_back(item->id);
            break;
        case ProcessingIdentity::Kind::importJob:
        case ProcessingIdentity::Kind::remoteRecord:
            // Their jobs came back with the import queue and begin the record again.
            continue;
        }
        titles.append(Title::shortTitle(item->title));
    }
    if (titles.isEmpty()) return;
    TransientNotice::show(titles.size() == 1
                              ? QStringLiteral("Продолжаю прерванный разбор: «%1»").arg(titles.first())
                              : QStringLiteral("Продолжаю прерванный разбор: «%1» и ещё %2")
                                    .arg(titles.first())
                                    .arg(titles.size() - 1));
    next();
}

bool InterruptedWork::stillCut(int item) const {
    // Nothing has taken it up since the start: not the person's own retry either.
    const std::optional<RecordProcessingState> state = m_dependencies.library->processingState(item);
    return state && state->phase == ProcessingPhase::failed && state->failure == ProcessingFailure::interrupted;
}

void InterruptedWork::next() {
    if (m_retranscriptions.empty()) return;
    // The worker takes one transcription at a time: a second one would be refused.
    if (m_dependencies.processing->isBusy() || m_dependencies.reprocessing->running() ||
        m_dependencies.imports->inWork() > 0)
        return;
    const int id = m_retranscriptions.front();
    m_retranscriptions.pop_front();
    if (const std::optional<Item> item = m_dependencies.library->item(id); item && stillCut(id))
        m_dependencies.retranscribe->run(*item);
    next();
}

} // namespace sorvel::proto

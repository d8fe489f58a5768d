// The bank's two duties towards the server: polling the extraction queue while keys wait in it,
// and rebuilding record entries from the server's list of sources.

#include "Journal/Trace.h"
#include "Library/Library.h"
#include "Library/Title.h"
#include "MemoryBank.h"
#include "MemoryEnvelope.h"
#include "MemoryServices.h"
#include "Account/ServerLimits.h"
#include "Playback/Sound.h"
#include "Services/TransientNotice.h"
#include "SorvelAPI/APIError.h"
#include "SorvelStorage/Async/Detach.h"

#include <QPointer>

namespace sorvel::proto {
namespace {

using Kind = Trace::Kind;

// States in which a result is still to come; finishJob ends the wait on every other state.
bool waiting(const QString& state) {
    return state == QLatin1String("queued") || state == QLatin1String("running");
}

// The record's title as the server got it: trimmed, "Без названия" when blank, at most 300.
QString matchTitle(const QString& title) {
    const QString trimmed = title.trimmed();
    // Must equal the title the server stored, because adoption compares it with item.title by
    // equality: "  Встреча " becomes "Встреча", and a title of blanks becomes "Без названия".
    return (trimmed.isEmpty() ? QStringLiteral("Без названия") : trimmed).left(300);
}

} // namespace

// --- polling

void MemoryBank::startPolling() {
    if (polling()) return;
    m_pollingSession = m_session;
    async::detach(pollLoop(m_session), QStringLiteral("память: опрос очереди"), this);
}

// Sleeps first, then asks, for as long as this account has keys in the queue. The queue is looked
// at again before each sleep, so a key added during a pass is served by the same loop.
QCoro::Task<> MemoryBank::pollLoop(QUuid generation) {
    QPointer<MemoryBank> self(this);
    while (self && !m_queued.empty() && m_session == generation) {
        auto sleeping = MemoryServices::current().clock.sleep(pollInterval);
        co_await sleeping;
        if (!self || m_session != generation) break;
        auto polling = pollQueue(generation);
        co_await polling;
    }
    // Only its own claim is released: when the next account's loop has already stored its session
    // here, clearing it would let a second loop start beside that one.
    if (self && m_pollingSession == generation) m_pollingSession.reset();
}

// One reply serves the waiting keys together: the newest job of a key's source goes to finishJob,
// and a key without a job either counts a missed pass or is given up.
QCoro::Task<> MemoryBank::pollQueue(QUuid generation) {
    QPointer<MemoryBank> self(this);
    MemoryQueueDTO reply;
    try {
        auto asking = MemoryServices::current().client().send(MemoryEndpoints::queue());
        reply = co_await asking;
    } catch (...) {
        // A failed request changes nothing, missed counts included; the next pass asks again.
        co_return;
    }
    if (!self || m_session != generation) co_return;
    // Walked as a copy because finishJob and the erase below change m_queued, and the co_await
    // lets other calls change it too. The key handed to finishJob also stays valid after its queue
    // row is erased.
    const std::map<QString, Queued> snapshot = m_queued;
    for (const auto& [key, waitingEntry] : snapshot) {
        const MemoryJob* newest = nullptr;
        // A source can have several jobs; the highest id counts. With jobs 41 and 57 for one
        // source, 57 decides.
        for (const MemoryJob& job : reply.items)
            if (job.sourceID == waitingEntry.sourceID && (!newest || job.id > newest->id)) newest = &job;
        if (!newest) {
            // A job the server never lists again would be waited for forever.
            Queued missed = waitingEntry;
            // With the limit of 30, counts 1 to 29 are stored and the thirtieth pass gives up,
            // about five minutes at ten seconds a sleep. A pass that finds the job still waiting
            // sets the count back to 0 in finishJob.
            if (++missed.missed < pollPassesWithoutJob) {
                // The row may have left m_queued during an earlier key's co_await; operator[]
                // without this check would bring it back.
                if (m_queued.count(key)) m_queued[key].missed = missed.missed;
                continue;
            }
            m_queued.erase(key);
            Trace::write(Kind::state, QStringLiteral("память: задача пропала из очереди ") + key);
            const QString title = m_byKey.count(key) ? m_byKey[key].title : QStringLiteral("запись");
            auto refreshing = refreshFacts(key, waitingEntry.sourceID, title, generation);
            co_await refreshing;
            if (!self || m_session != generation) co_return;
            touch();
            continue;
        }
        finishJob(key, waitingEntry, *newest);
    }
    touch();
}

void MemoryBank::finishJob(const QString& key, const Queued& waitingEntry, const MemoryJob& job) {
    const auto found = m_byKey.find(key);
    const QString title = found != m_byKey.end() ? found->second.title : QStringLiteral("запись");
    if (waiting(job.state)) {
        m_queued[key] = Queued{job.id, waitingEntry.sourceID, job.state, job.ahead.value_or(0), 0};
        return;
    }
    if (job.state == QLatin1String("done")) {
        m_queued.erase(key);
        // -1 marks a finished job without a count: traces of 12 gives facts 12 and known 12,
        // absent traces give -1 and an empty known.
        const int facts = job.traces.value_or(-1);
        const std::optional<int> known = facts >= 0 ? std::optional(facts) : std::nullopt;
        if (found != m_byKey.end()) found->second.facts = known;
        TransientNotice::show(QStringLiteral("В памяти: ") + title + QStringLiteral(" · ") +
                              MemoryRowStatus{known}.text());
        Trace::write(Kind::action, QStringLiteral("память: разобрано %1, фактов %2").arg(key).arg(facts));
        Sound::ready.play();
        async::detach(ServerLimits::refresh(), QStringLiteral("память: лимиты после разбора"));
        return;
    }
    if (job.state == QLatin1String("failed")) {
        m_queued.erase(key);
        // Without its entry the key is no longer in the bank, so has() turns false and a new click
        // adds it again.
        m_byKey.erase(key);
        const QString reason = job.error.value_or(QString()).trimmed();
        TransientNotice::show(reason.isEmpty()
                                  ? QStringLiteral("Не удалось разобрать «") + title +
                                        QStringLiteral("». Нажми «В память» ещё раз")
                                  : QStringLiteral("Не удалось разобрать «") + title + QStringLiteral("»: ") + reason +
                                        QStringLiteral(". Нажми «В память» ещё раз"));
        Trace::write(Kind::failure, QStringLiteral("память: разбор сорвался ") + key + QStringLiteral(" - ") + reason);
        return;
    }
    m_queued.erase(key);
}

// --- reconciliation

bool MemoryBank::isCurrent(const QUuid& generation, const QUuid& token) const {
    return m_session == generation && m_reconciliation == token;
}

// A new token makes a run still under way stale at its next isCurrent check, so the newest list
// wins. The counter goes up here and down at the end of a run, stale or not, so reconciling()
// covers overlapping runs.
void MemoryBank::reconcile(const QList<MemoryListItem>& items) {
    m_reconciliation = QUuid::createUuid();
    ++m_reconciling;
    async::detach(runReconciliation(items, m_session, m_reconciliation), QStringLiteral("память: сверка"), this);
}

QCoro::Task<> MemoryBank::runReconciliation(QList<MemoryListItem> items, QUuid generation, QUuid token) {
    QPointer<MemoryBank> self(this);
    // Links are read only under the account they were made for; unknown, nothing is trusted.
    auto learning = accountKey();
    const std::optional<QString> account = co_await learning;
    if (!self) co_return;
    const QList<Item> records = account ? Library::shared().recorded() : QList<Item>();
    for (const Item& record : records) {
        if (record.kind != ItemKind::recording) continue;
        if (!self || !isCurrent(generation, token)) break;
        auto reconciling = reconcileRecord(record, items, generation, token);
        const bool goOn = co_await reconciling;
        if (!self || !goOn) break;
    }
    if (self) {
        --m_reconciling;
        touch();
    }
}

// True means go on with the next record, false that the run must stop. A source known from a link
// or an entry is looked up by id first; a record not in the bank may then adopt a listed source by
// title and transcript.
QCoro::Task<bool> MemoryBank::reconcileRecord(const Item& record, const QList<MemoryListItem>& items,
                                              QUuid generation, QUuid token) {
    QPointer<MemoryBank> self(this);
    const QString key = QStringLiteral("record:") + QString::number(record.id);
    const std::optional<QString> syncID = Library::shared().uuid(record.id);
    if (!syncID) co_return true;
    const QString shownTitle = Title::shown(record.title);
    std::optional<qint64> known;
    const QHash<QString, qint64> links = sourceLinks();
    if (const auto link = links.constFind(*syncID); link != links.constEnd()) known = *link;
    else if (const auto current = entry(key)) known = current->sourceID;
    if (known) {
        // The list may have been fetched before the removal; without this a removed source would
        // come back.
        if (m_removedSources.contains(*known)) co_return true;
        const auto listed = std::find_if(items.cbegin(), items.cend(),
                                         [&](const MemoryListItem& item) { return item.sourceID == *known; });
        if (listed != items.cend()) {
            // Three outcomes for a listed source: a waiting job queues the key and starts polling,
            // one or more traces give the count directly, and zero without a waiting job leaves
            // the facts to refreshFacts.
            if (listed->queue && waiting(*listed->queue)) {
                m_byKey[key] = Entry{key, shownTitle, QDateTime::currentDateTime(), *known, std::nullopt};
                // Job id 0 stands until a poll finds the job; the match there goes by sourceID.
                m_queued[key] = Queued{0, *known, *listed->queue, 0, 0};
                touch();
                startPolling();
            } else if (listed->traces >= 1) {
                m_byKey[key] = Entry{key, shownTitle, QDateTime::currentDateTime(), *known, listed->traces};
                touch();
            } else {
                auto refreshing = refreshFacts(key, *known, shownTitle, generation);
                co_await refreshing;
            }
            co_return true;
        }
    }
    // Adoption: a source the server holds with this record's title and words.
    if (has(key) || !Library::shared().storedTurns(record.id)) co_return true;
    const QString title = matchTitle(record.title);
    QList<MemoryListItem> candidates;
    for (const MemoryListItem& item : items)
        if (item.kind == QStringLiteral("meeting") && !m_removedSources.contains(item.sourceID) && item.title == title)
            candidates.append(item);
    if (candidates.isEmpty()) co_return true;
    const MemoryEnvelope::Made made = MemoryEnvelope::build(record.id, Library::shared().turns(record.id));
    for (const MemoryListItem& candidate : candidates) {
        bool current = true;
        auto reading = wholeText(candidate.sourceID, generation, token, current);
        const std::optional<MemorySource> read = co_await reading;
        if (!self || !current || !isCurrent(generation, token)) co_return false;
        if (!read) continue;
        // The wait may have outlived the earlier checks: the record's sync id can have changed,
        // the key been added or the source removed.
        if (Library::shared().uuid(record.id) != syncID || has(key) || m_removedSources.contains(candidate.sourceID))
            co_return true;
        if (read->sourceID != candidate.sourceID || !MemoryRowStatus::sameTranscript(made.text, read->text)) continue;
        if (!m_account) co_return false;
        setLink(*m_account, *syncID, candidate.sourceID);
        m_byKey[key] = Entry{key, shownTitle, QDateTime::currentDateTime(), candidate.sourceID,
                             read->facts >= 0 ? std::optional(read->facts) : std::nullopt};
        touch();
        co_return true;
    }
    co_return true;
}

// The source's whole text as one page (the last page's id and facts); nothing when a read
// failed. current turns false when the account or the run changed between pages.
QCoro::Task<std::optional<MemorySource>> MemoryBank::wholeText(qint64 sourceID, QUuid generation, QUuid token,
                                                               bool& current) {
    QPointer<MemoryBank> self(this);
    MemorySource whole;
    qint64 start = 0;
    bool first = true;
    while (true) {
        MemorySource page;
        try {
            auto reading = source(sourceID, start, true);
            page = co_await reading;
        } catch (...) {
            co_return std::nullopt;
        }
        if (!self) {
            current = false;
            co_return std::nullopt;
        }
        // A page counts only when it moves charEnd on. If the ends come as 4000, 8000 and 8000,
        // the third adds no text and ends the loop even though it still says truncated; otherwise
        // the same start would be asked for again and again.
        const bool grew = first || page.charEnd > whole.charEnd;
        if (grew) whole.text += page.text;
        whole.sourceID = page.sourceID;
        whole.facts = page.facts;
        whole.truncated = page.truncated;
        if (grew) whole.charEnd = page.charEnd;
        first = false;
        if (!page.truncated || !grew) co_return whole;
        if (!isCurrent(generation, token)) {
            current = false;
            co_return std::nullopt;
        }
        start = page.charEnd;
    }
}

} // namespace sorvel::proto

/*
 * Carries a summary build from the caller's turns to its stored result. build() refuses what
 * cannot start, serverBuild() prepares the text and card, and the detached awaitSummary() waits
 * for the service. A record's success then goes through complete(), while a note's result is
 * parked under its serial until takeNoteOutcome() collects it. The building and step values shown
 * to views belong to the newest generation, so a build overtaken meanwhile may still deliver its
 * result but must not touch them.
 */
#include "SorvelProto/Summary/SummaryEngine.h"

#include "SorvelProto/Account/AuthState.h"
#include "SorvelProto/Journal/Trace.h"
#include "SorvelProto/Library/Graphemes.h"
#include "SorvelProto/Library/Library.h"
#include "SorvelProto/Library/Title.h"
#include "SorvelProto/Summary/SummaryHooks.h"
#include "SorvelProto/Summary/SummaryService.h"
#include "SorvelStorage/Async/Detach.h"

#include <QPointer>

namespace sorvel::proto {
namespace {

// An unset hook is skipped, so the engine also runs where nobody listens.
template <typename Hook, typename... Args>
void callSummaryHook(const Hook& hook, Args&&... args) {
    if (hook) hook(std::forward<Args>(args)...);
}

// Only the text and assignee survive; due dates reach the task hook separately, through the
// result's dueDates.
QList<SummaryAction> actionPairs(const SummaryResult& result) {
    QList<SummaryAction> pairs;
    for (const auto& action : result.actions)
        pairs.append({action.text, action.assignee});
    return pairs;
}

} // namespace

SummaryEngine::SummaryEngine(Library& library, SummaryService& service, QObject* parent)
    : QObject(parent)
    , m_library(library)
    , m_service(service) {}

// The instance has no parent and is never deleted, so its destructor does not run during static
// teardown at exit.
SummaryEngine& SummaryEngine::shared() {
    static SummaryEngine* engine = new SummaryEngine(Library::shared(), SummaryService::shared());
    return *engine;
}

// An invalid QVariant stands for "no build", which keeps it distinct from a record whose id is 0.
QVariant SummaryEngine::buildingForViews() const {
    return m_building ? QVariant(*m_building) : QVariant();
}

QVariant SummaryEngine::failureItemForViews() const {
    return m_failure ? QVariant(m_failure->item) : QVariant();
}

QString SummaryEngine::failureFor(int item) const {
    return m_failure && m_failure->item == item ? m_failure->text : QString();
}

// Like the two setters below, this assigns before it emits, so a slot that reads the property sees
// the new value, and an unchanged value raises no signal.
void SummaryEngine::setBuilding(std::optional<int> item) {
    if (m_building == item) return;
    m_building = item;
    Q_EMIT buildingChanged();
}

void SummaryEngine::setStep(const QString& step) {
    if (m_step == step) return;
    m_step = step;
    Q_EMIT stepChanged();
}

void SummaryEngine::setFailure(std::optional<Failure> failure) {
    if (m_failure == failure) return;
    m_failure = std::move(failure);
    Q_EMIT failureChanged();
}

std::optional<quint64> SummaryEngine::build(int item, const QString& title, const QList<Turn>& turns,
                                            double duration, Mode mode) {
    // A second request is turned down without setting a failure, so the running build's display
    // stays as it is. The two refusals below do set one, in note mode too.
    if (m_building) return std::nullopt;
    if (turns.isEmpty()) {
        setFailure(Failure{item, emptyTranscript});
        return std::nullopt;
    }
    const AuthState& auth = AuthState::shared();
    if (auth.phase().kind == AppPhase::Case::working && !auth.localOnly())
        return serverBuild(item, title, turns, duration, mode);
    setFailure(Failure{item, signInNeeded});
    return std::nullopt;
}

std::optional<SummaryEngine::NoteOutcome> SummaryEngine::takeNoteOutcome(quint64 build) {
    const auto found = m_noteOutcomes.find(build);
    if (found == m_noteOutcomes.end()) return std::nullopt;
    // The outcome is moved out before the erase destroys its entry; a second call with the same
    // serial finds nothing.
    NoteOutcome outcome = std::move(found->second);
    m_noteOutcomes.erase(found);
    return outcome;
}

std::optional<quint64> SummaryEngine::serverBuild(int item, const QString& title, const QList<Turn>& turns,
                                                  double duration, Mode mode) {
    const QString text = plain(turns);
    // Every turn's line has at least its brackets, so with turns present the text is empty only
    // when no line fitted under the cap.
    if (text.isEmpty()) {
        setFailure(Failure{item, emptyTranscript});
        return std::nullopt;
    }
    // A short text is answered with a notice and a sound, not a failure. It returns before the
    // generation is raised, so building, step and any earlier failure stay untouched.
    if (SummaryService::tooShort(text)) {
        Trace::write(Trace::Kind::state, QStringLiteral("саммари: мало текста - ") +
                                             QString::number(SummaryService::scalarCount(text)) +
                                             QStringLiteral(" знаков при пороге 200, запрос не отправлен"));
        const SummaryHooks& hooks = SummaryHooks::shared();
        callSummaryHook(hooks.showNotice, SummaryFailure::tooShort().userText());
        callSummaryHook(hooks.tapSound, SummaryHooks::pauseSound);
        return std::nullopt;
    }
    SummaryCard meetingCard = card(item, turns, duration);
    Trace::write(Trace::Kind::state,
                 QStringLiteral("саммари: карточка - проект ") +
                     meetingCard.project.value_or(QStringLiteral("не указан")) +
                     QStringLiteral(", участников ") + QString::number(meetingCard.participants.size()) +
                     QStringLiteral(", знаков ") + QString::number(Graphemes::count(text)));
    // This number is both the ownership mark for building and step and the serial the caller later
    // passes to takeNoteOutcome().
    const quint64 generation = ++m_generation;
    setBuilding(item);
    // A note's build reports through its own outcome, so it leaves a record's failure on display.
    if (mode == Mode::record) setFailure(std::nullopt);
    setStep(modelAtWork);
    // A QCoro task starts running at the call, so building and step must be set first: a request
    // that ended without suspending would otherwise clear them before they were set. The title,
    // turns and text are taken by value because the caller's references may be gone when the
    // coroutine resumes.
    async::detach(awaitSummary(item, title, turns, text, std::move(meetingCard), generation, mode),
                  QStringLiteral("саммари: сборка"), this);
    return generation;
}

QCoro::Task<> SummaryEngine::awaitSummary(int item, QString title, QList<Turn> turns, QString text,
                                          SummaryCard card, quint64 generation, Mode mode) {
    // The engine may be destroyed during the wait, so no member may be used after co_await until
    // this pointer has been checked.
    QPointer<SummaryEngine> self(this);
    std::optional<SummaryResult> result;
    QString failed;
    try {
        auto asking = m_service.summarize(text, title, std::move(card));
        result = co_await asking;
    } catch (const SummaryFailure& failure) {
        failed = failure.userText();
    } catch (...) {
    }
    if (!self) co_return;
    if (mode == Mode::note) {
        // The note's own outcome, which nothing else keeps or announces.
        NoteOutcome outcome;
        if (result) {
            outcome.detail = detailFrom(*result, item, title, turns);
            // No meeting tasks hold a note's actions: the note lists them itself.
            for (const meetings::MeetingImportSummaryActionItem& action : result->actions)
                outcome.detail->tasks.push_back({QString(), action.text, action.assignee, action.due, QString()});
        } else
            outcome.failure = failed.isEmpty() ? serviceFailed : failed;
        // The outcome is stored before building is cleared, so a listener woken by buildingChanged
        // can already collect it.
        m_noteOutcomes.insert_or_assign(generation, std::move(outcome));
        if (generation == m_generation) {
            setBuilding(std::nullopt);
            setStep({});
        }
        co_return;
    }
    // No generation check here: an overtaken build still keeps its summary, and complete()
    // compares generations itself. An overtaken failure, by contrast, is dropped without a word.
    if (result) {
        complete(item, title, turns, *result, generation);
        co_return;
    }
    if (generation != m_generation) co_return;
    setBuilding(std::nullopt);
    setStep({});
    setFailure(Failure{item, failed.isEmpty() ? serviceFailed : failed});
}

// The order matters: the detail is in memory before anything can fail, the title is settled before
// the hooks receive it, and building is cleared only after the tasks have been passed on.
void SummaryEngine::complete(int item, const QString& title, const QList<Turn>& turns,
                             const SummaryResult& result, quint64 generation) {
    const meetings::MeetingDetail built = detailFrom(result, item, title, turns);
    m_byItem.insert_or_assign(item, built);
    const SorvelLink::Digest stored = digest(built);
    // An empty digest is not written, so it cannot replace one the library already holds.
    if (!stored.isEmpty()) {
        try {
            m_library.storeSummary(stored, item);
        } catch (const std::exception&) {
            // The digest stays in memory; the library keeps the failed write's text.
        }
    }
    const QString newTitle = retitle(item, title, result.title);
    const QList<SummaryAction> actions = actionPairs(result);
    const QList<Voice> speaking = voices(turns);
    const SummaryHooks& hooks = SummaryHooks::shared();
    callSummaryHook(hooks.absorbTasks, item, newTitle, actions, result.dueDates, speaking);
    callSummaryHook(hooks.summaryReady, item, newTitle, result.decisions, result.keyPoints, actions,
                    speaking);
    if (generation == m_generation) {
        setBuilding(std::nullopt);
        setStep({});
    }
    callSummaryHook(hooks.postNotice, QStringLiteral("Саммари готово: ") + Title::shown(newTitle),
                    counts(result.decisions.size(), qint64(result.actions.size())), std::nullopt);
    callSummaryHook(hooks.playSound, SummaryHooks::readySound);
}

// The detail in memory wins because it is fuller: one rebuilt from a digest has no title,
// transcript or speakers.
std::optional<meetings::MeetingDetail> SummaryEngine::detail(int item) const {
    if (const auto found = m_byItem.find(item); found != m_byItem.end()) return found->second;
    if (const auto stored = m_library.summary(item)) return detailFrom(*stored, item);
    return std::nullopt;
}

// A correction replaces only the summary text; key points and decisions still follow it. Text "A",
// point "B" and decision "C" give "A. B. C". Without a detail in memory the correction is returned
// alone, and an empty correction counts as none.
std::optional<QString> SummaryEngine::spokenText(int item) const {
    const auto& correctionHook = SummaryHooks::shared().correction;
    const QString correction = correctionHook ? correctionHook(item).value_or(QString()) : QString();
    const auto found = m_byItem.find(item);
    if (found == m_byItem.end()) {
        if (correction.isEmpty()) return std::nullopt;
        return correction;
    }
    const meetings::MeetingDetail& cached = found->second;
    const QString base = cached.summaryText.isEmpty() ? cached.summary : cached.summaryText;
    const QString text = correction.isEmpty() ? base : correction;
    const QString list = (cached.keyPoints + cached.decisions).join(QStringLiteral(". "));
    QStringList parts;
    if (!text.isEmpty()) parts.append(text);
    if (!list.isEmpty()) parts.append(list);
    if (parts.isEmpty()) return std::nullopt;
    return parts.join(QStringLiteral(". "));
}

void SummaryEngine::forgetAccount() {
    // Raising the number disowns a build on the wire: if build 4 is waiting, the generation
    // becomes 5 and build 4 can no longer change the display. Clearing building below lets a new
    // build start at once.
    ++m_generation;
    m_byItem.clear();
    m_noteOutcomes.clear();
    setBuilding(std::nullopt);
    setStep({});
    setFailure(std::nullopt);
}

} // namespace sorvel::proto

/*
 * Runs live caption sessions: start opens a session and its panel, a detached coroutine starts the
 * transcriber, and pump copies its updates into the properties the panel can bind to. stop turns
 * the visible state off at once and leaves the final transcription and saving to finalPass. Calls
 * to the one transcriber are chained through m_lastCall, so a new session can be started while an
 * older one is still finishing. The coroutines carry their own Session object and check it, and
 * the life of the captions object, after waiting.
 */
#include "SorvelProto/Captions/LiveCaptions.h"

#include "SorvelProto/Services/AgentLiveConsent.h"
#include "SorvelProto/Captions/LiveCaptionsWindow.h"
#include "SorvelProto/Dictation/DictationEngine.h"
#include "SorvelProto/Journal/Trace.h"
#include "SorvelProto/Library/Graphemes.h"
#include "SorvelProto/Library/Library.h"
#include "SorvelProto/Library/Plural.h"
#include "SorvelProto/Transcription/BatchTranscriptionRuntime.h"
#include "SorvelStorage/Async/Detach.h"
#include "SorvelStorage/Async/Event.h"
#include "SorvelWhisper/DictationError.h"
#include "SorvelWhisper/WhisperHallucinationFilter.h"

#include <QLocale>
#include <QPointer>
#include <QUuid>
#include <cmath>

namespace sorvel::proto {
namespace {

// The newest characters the panel shows.
constexpr int shownCharacters = 400;

// The pointer must hold an exception, since rethrowing a null one is undefined. An error of
// another type counts as a real failure, not as silence.
bool isNoSpeech(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const whisper::DictationError& e) {
        return e.kind() == whisper::DictationError::Case::noSpeech;
    } catch (...) {
        return false;
    }
}

// One call of the transcriber, which takes one at a time: it comes after the call before it and,
// however it ends, lets the next one go.
class TranscriberTurn {
public:
    // Puts this turn's event in last and keeps the one that was there. With turns A, B and C made
    // in that order, B waits for A and C waits for B, so each turn needs to know only the one
    // before it. The reference is not kept, so a turn can end after the object that owns last is
    // gone.
    explicit TranscriberTurn(std::shared_ptr<async::Event>& last)
        : m_answered(std::make_shared<async::Event>())
        , m_previous(std::exchange(last, m_answered)) {
        // An earlier call that has already ended needs no wait, so pending returns null for it.
        if (m_previous && m_previous->isSet()) m_previous.reset();
    }
    // Runs on every way out of the coroutine that holds the turn, early returns included; without
    // it the next turn would wait forever.
    ~TranscriberTurn() { m_answered->set(); }
    TranscriberTurn(const TranscriberTurn&) = delete;
    TranscriberTurn& operator=(const TranscriberTurn&) = delete;

    // The earlier call still under way, if any.
    [[nodiscard]] async::Event* pending() const { return m_previous.get(); }

private:
    // Must stay declared before m_previous: members are initialized in this order, and the
    // exchange stores m_answered in last.
    std::shared_ptr<async::Event> m_answered;
    std::shared_ptr<async::Event> m_previous;
};

AgentLiveSource captionsSource(const QString& id) {
    return {AgentLiveSource::Kind::captions, id};
}

} // namespace

LiveCaptionsHooks& LiveCaptionsHooks::shared() {
    // The lambda runs once, at first use. Later callers get the same object, so a hook filled
    // through this reference is seen by all of them.
    static LiveCaptionsHooks hooks = [] {
        LiveCaptionsHooks made;
        // Until the shell shows notices, they reach the journal as it would write them.
        made.showNotice = [](const QString& text) { Trace::write(Trace::Kind::notice, text); };
        return made;
    }();
    return hooks;
}

LiveCaptions::Parts LiveCaptions::Parts::application() {
    Parts parts;
    parts.makeTranscriber = [] {
        // The dictation engine is asked for its transcriber only when captions first need one, not
        // when the parts are put together.
        return std::make_unique<whisper::WhisperLiveTranscriber>(DictationEngine::shared().transcriber());
    };
    parts.batchState = [] { return BatchTranscriptionRuntime::shared().state(); };
    parts.meetingModelKept = [] { return BatchTranscriptionRuntime::shared().keepsModelForWork(); };
    parts.letGoOfMeetingModel = [] { return BatchTranscriptionRuntime::shared().letGo(); };
    parts.library = &Library::shared();
    parts.consent = &AgentLiveConsent::shared();
    parts.agent = &AgentHooks::shared();
    parts.hooks = &LiveCaptionsHooks::shared();
    parts.window = &LiveCaptionsWindow::shared();
    return parts;
}

// The library, consent, agent, hooks and window pointers are used without a null check, as are
// batchState, makeTranscriber and now, so the given parts must supply them and the pointed-to
// objects must outlive the captions.
LiveCaptions::LiveCaptions(Parts parts, QObject* parent)
    : QObject(parent)
    , m_parts(std::move(parts)) {}

LiveCaptions::~LiveCaptions() = default;

LiveCaptions& LiveCaptions::shared() {
    // Lives as long as the application.
    static LiveCaptions* captions = new LiveCaptions(Parts::application());
    return *captions;
}

const QString& LiveCaptions::refusal() {
    static const QString text = QStringLiteral("Живые субтитры недоступны, пока загружена модель встреч");
    return text;
}

const QString& LiveCaptions::nothingToSave() {
    static const QString text = QStringLiteral("Речи не набралось - сохранять нечего");
    return text;
}

whisper::WhisperLiveTranscriber& LiveCaptions::transcriber() {
    if (!m_live) m_live = m_parts.makeTranscriber();
    return *m_live;
}

// A model being prepared blocks in any case; a ready one blocks only when work keeps it. A ready
// model that nothing keeps passes here, and startTranscriber lets go of it.
bool LiveCaptions::meetingModelBlocks(const BatchTranscriptionRuntimeState& state, bool keptForWork) {
    using Case = BatchTranscriptionRuntimeState::Case;
    return state.kind == Case::preparing || (state.kind == Case::ready && keptForWork);
}

void LiveCaptions::start() {
    if (m_running) return;
    // Without the hook the model counts as kept, so a ready model then refuses the start.
    const bool kept = !m_parts.meetingModelKept || m_parts.meetingModelKept();
    if (meetingModelBlocks(m_parts.batchState(), kept)) {
        setFailure(refusal());
        Trace::write(Trace::Kind::action, QStringLiteral("субтитры: не запущены - загружена модель встреч"));
        showNotice(refusal());
        return;
    }
    // A stale identifier of an earlier session.
    endConsent();
    setFailure(std::nullopt);
    clearTranscriptBuffer();
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    setAgentSessionID(id);
    // The consent session opens before tellAgent, so a listener that looks at it on the call finds
    // the new session.
    m_parts.consent->begin(captionsSource(id));
    tellAgent();
    setRunning(true);
    m_parts.window->show(this, m_parts.consent);
    if (m_parts.hooks->playSound) m_parts.hooks->playSound(QStringLiteral("event_open"));

    // Each session gets its own object, so an older coroutine still sees its own stopped flag
    // after m_session has moved on.
    auto session = std::make_shared<Session>();
    session->generation = ++m_generation;
    m_session = session;
    // A QCoro task runs as soon as it is called, up to its first suspension. The panel, the
    // generation and m_session are therefore set first, so that a start failing at once finds a
    // state it can undo.
    async::detach(startTranscriber(session), QStringLiteral("субтитры: запуск"), this);
}

QCoro::Task<> LiveCaptions::startTranscriber(std::shared_ptr<Session> session) {
    // Becomes null if the captions are destroyed during a wait, so it is checked after each
    // co_await before a member is touched.
    QPointer<LiveCaptions> self(this);
    // An earlier session's start or final pass still holds the transcriber.
    const TranscriberTurn turn(m_lastCall);
    if (async::Event* previous = turn.pending()) {
        co_await *previous;
        if (!self || session->stopped) co_return;
    }
    // A ready meeting model that no work keeps holds the speech runtime until it is let go.
    if (m_parts.letGoOfMeetingModel &&
        m_parts.batchState().kind == BatchTranscriptionRuntimeState::Case::ready) {
        auto releasing = m_parts.letGoOfMeetingModel();
        co_await releasing;
        if (!self || session->stopped) co_return;
    }
    whisper::WhisperLiveTranscriber& live = transcriber();
    std::optional<async::Stream<whisper::LiveTranscriptUpdate>> updates;
    std::exception_ptr failure;
    try {
        auto starting = live.start();
        updates = co_await starting;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure) {
        // A stop that came first has turned everything off already.
        if (session->stopped) co_return;
        // With running off, a later stop does nothing, so this branch has to clear the text, the
        // consent and the panel itself.
        setRunning(false);
        setFailure(DictationEngine::shortMessage(failure));
        clearTranscriptBuffer();
        endConsent();
        closePanel(session->generation);
        co_return;
    }
    // Stopped while the transcriber started: nothing was shown of this capture, which ends here.
    if (session->stopped) {
        // The turn is still held here, so a newer session reaches the transcriber only after this
        // cancel.
        live.cancel();
        co_return;
    }
    // From here on stop chooses the final pass; before it, stop only closes the panel and leaves
    // the capture to the check above.
    session->answered = true;
    async::detach(pump(session, std::move(*updates)), QStringLiteral("субтитры: показ"), this);
}

QCoro::Task<> LiveCaptions::pump(std::shared_ptr<Session> session,
                                 async::Stream<whisper::LiveTranscriptUpdate> updates) {
    QPointer<LiveCaptions> self(this);
    for (;;) {
        auto next = updates.next();
        const std::optional<whisper::LiveTranscriptUpdate> update = co_await next;
        // An empty update is the end of the stream. An update that arrives after stop is dropped,
        // or it would refill the text that stop has just cleared.
        if (!update || !self || session->stopped) co_return;
        setText(update->settled, update->draft);
        setLevel(update->level);
        setElapsed(update->elapsed);
    }
}

void LiveCaptions::stop() {
    if (!m_running) return;
    setRunning(false);
    const std::shared_ptr<Session> session = m_session;
    session->stopped = true;
    // The placeholder and 00:00 while the final pass runs.
    clearTranscriptBuffer();
    endConsent();
    if (m_parts.hooks->playSound) m_parts.hooks->playSound(QStringLiteral("event_close"));
    if (!session->answered) {
        // Nothing was captured yet: the start's answer ends the capture.
        closePanel(session->generation);
        return;
    }
    async::detach(finalPass(session), QStringLiteral("субтитры: итоговый разбор"), this);
}

// Finishes the capture while the object may already be serving a newer session, so it leaves the
// shown text, level and running state alone and touches the panel only through closePanel.
QCoro::Task<> LiveCaptions::finalPass(std::shared_ptr<Session> session) {
    QPointer<LiveCaptions> self(this);
    // The session's own start has answered; only its call can come before.
    const TranscriberTurn turn(m_lastCall);
    if (async::Event* previous = turn.pending()) {
        co_await *previous;
        if (!self) co_return;
    }
    QString text;
    std::exception_ptr failure;
    try {
        auto finishing = transcriber().finish();
        text = co_await finishing;
    } catch (...) {
        failure = std::current_exception();
    }
    // The result is looked at only after this check, since saving, notices and the panel all need
    // the object.
    if (!self) co_return;
    if (!failure) {
        save(text);
    } else if (isNoSpeech(failure)) {
        // No voiced stretch at all: nothing broke, there was just nothing to save.
        showNotice(nothingToSave());
    } else {
        Trace::write(Trace::Kind::failure,
                     QStringLiteral("субтитры: не удалось закончить - ") + describe(failure));
        showNotice(QStringLiteral("Субтитры оборвались, текст не сохранён - причина в журнале"));
    }
    closePanel(session->generation);
}

std::optional<QString> LiveCaptions::worthSaving(const QString& text) {
    if (text.trimmed().isEmpty()) return std::nullopt;
    whisper::TranscriptionResult result;
    result.text = text;
    whisper::TranscriptionSegment segment;
    segment.text = text;
    result.segments.push_back(segment);
    result.languageCode = QStringLiteral("ru");
    // The filter takes a whole transcription result, so the text is wrapped as its only segment.
    // What is returned is the filter's text, not the argument.
    const whisper::WhisperFilteredTranscript filtered =
        whisper::WhisperHallucinationFilter::filter(result, std::optional<QString>());
    if (filtered.isEmpty()) return std::nullopt;
    return filtered.result.text;
}

// A blank or filtered text gives the same notice as a capture without speech, and no record is
// made.
void LiveCaptions::save(const QString& text) {
    const std::optional<QString> worth = worthSaving(text);
    if (!worth) return showNotice(nothingToSave());
    const QString& saved = *worth;
    const int item = m_parts.library->addText(saved, QStringLiteral("Субтитры · ") + stamp(m_parts.now()));
    if (m_parts.hooks->postReady)
        m_parts.hooks->postReady(QStringLiteral("Субтитры сохранены"),
                                 characterCount(Graphemes::count(saved.trimmed())), item);
    if (m_parts.hooks->openItem) m_parts.hooks->openItem(item);
}

void LiveCaptions::closePanel(quint64 generation) {
    // A newer session owns the panel now.
    if (generation != m_generation) return;
    m_parts.window->close();
}

void LiveCaptions::endConsent() {
    if (!m_agentSessionID) return;
    // The id is copied because the next line clears the member. Clearing it before the calls below
    // makes a repeated endConsent return at the top, so one session is ended once.
    const QString id = *m_agentSessionID;
    setAgentSessionID(std::nullopt);
    m_parts.consent->end(captionsSource(id));
    tellAgent();
}

void LiveCaptions::clearTranscriptBuffer() {
    setText({}, {});
    setLevel(0);
    setElapsed(0);
}

void LiveCaptions::showNotice(const QString& text) const {
    if (m_parts.hooks->showNotice) m_parts.hooks->showNotice(text);
}

void LiveCaptions::tellAgent() const {
    if (m_parts.agent->liveSessionChanged) m_parts.agent->liveSessionChanged();
}

QString LiveCaptions::visible(const QString& settled, const QString& draft) {
    const QString joined = settled.isEmpty() ? draft
                           : draft.isEmpty() ? settled
                                             : settled + QLatin1Char(' ') + draft;
    // The boundaries include both the start and the end, so there is one more mark than
    // characters. For 450 characters the cut is at marks[50], which leaves the newest 400 and
    // never splits a combined character or a surrogate pair.
    const QList<qsizetype> marks = Graphemes::boundaries(joined);
    const qsizetype characters = marks.size() - 1;
    if (characters <= shownCharacters) return joined;
    return joined.mid(marks[characters - shownCharacters]);
}

QString LiveCaptions::clock(double elapsed) {
    // NaN, infinity and negative values give 00:00; casting the first two to an integer would be
    // undefined. Fractions are cut off, so 3725.9 gives 3725 seconds, shown as 62:05.
    const qint64 seconds = std::isfinite(elapsed) && elapsed > 0 ? qint64(elapsed) : 0;
    return QString::asprintf("%02lld:%02lld", seconds / 60, seconds % 60);
}

QString LiveCaptions::characterCount(int count) {
    return QStringLiteral("%1 %2").arg(count).arg(
        plural(count, QStringLiteral("знак"), QStringLiteral("знака"), QStringLiteral("знаков")));
}

QString LiveCaptions::stamp(const QDateTime& when) {
    return QLocale(QLocale::Russian).toString(when, QStringLiteral("d MMMM, HH:mm"));
}

// Like the setters below, it stores the value before emitting, so a handler reads the new state,
// and it stays silent when nothing changed.
void LiveCaptions::setRunning(bool running) {
    if (m_running == running) return;
    m_running = running;
    Q_EMIT runningChanged();
}

// Both parts are stored before the one signal, so a reader never sees new settled text next to an
// old draft that already contains it.
void LiveCaptions::setText(const QString& settled, const QString& draft) {
    if (m_settled == settled && m_draft == draft) return;
    m_settled = settled;
    m_draft = draft;
    Q_EMIT textChanged();
}

void LiveCaptions::setLevel(double level) {
    if (m_level == level) return;
    m_level = level;
    Q_EMIT levelChanged();
}

void LiveCaptions::setElapsed(double elapsed) {
    if (m_elapsed == elapsed) return;
    m_elapsed = elapsed;
    Q_EMIT elapsedChanged();
}

void LiveCaptions::setFailure(const std::optional<QString>& failure) {
    if (m_failure == failure) return;
    m_failure = failure;
    Q_EMIT failureChanged();
}

void LiveCaptions::setAgentSessionID(const std::optional<QString>& id) {
    if (m_agentSessionID == id) return;
    m_agentSessionID = id;
    Q_EMIT agentSessionIDChanged();
}

} // namespace sorvel::proto

/*
 * Runs one dictation at a time as a phase machine: idle, starting, recording, finishing,
 * cancelling or failed, each tied to a numbered session. startSystem(), stopSystem() and
 * cancelSystem() change the phase and launch() a detached step that talks to the engine and the
 * output. While a step waits, the phase may move on or the object may go, so after its co_await a
 * step checks both before it touches members. m_operation holds the current step, which
 * stopSystem() can wait for, and m_retiring keeps a cancelled one until it ends.
 */
#include "SorvelProto/Dictation/Dictation.h"

#include "SorvelProto/Dictation/DictationEngine.h"
#include "SorvelProto/Dictation/DictationInsert.h"
#include "SorvelProto/Dictation/DictationHooks.h"
#include "SorvelProto/Services/ShellHooks.h"
#include "SorvelProto/Journal/Trace.h"
#include "SorvelProto/Library/Graphemes.h"
#include "SorvelStorage/Async/Detach.h"
#include "SorvelWhisper/WhisperError.h"

#include <QPointer>
#include <ctime>

namespace sorvel::proto {
namespace {

using SessionKind = SystemDictationPhase::Kind;

// Seconds on a clock that changes of the system time do not move, so differences between two
// readings hold; 12 s and 500,000,000 ns give 12.5.
double bootUptime() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

} // namespace

// On Linux the paste needs an X11 session, and its settings row is «Работать во всех программах».
QString Dictation::permissionText() {
    return QStringLiteral("Для автоматической вставки запусти SORVEL в сеансе X11.");
}

QString Dictation::copiedText() {
    return QStringLiteral("Не удалось вставить текст. Он сохранён в буфере — проверь «Работать во всех "
                          "программах» в настройках.");
}

SystemDictationClient SystemDictationClient::live() {
    // The token reaches the engine with the start alone; finish and cancel are addressed by
    // session.
    return {[](whisper::DictationSessionID session, std::stop_token stop) -> QCoro::Task<> {
                auto starting = DictationEngine::shared().start(session, true, stop);
                co_await std::move(starting);
            },
            [](whisper::DictationSessionID session) -> QCoro::Task<QString> {
                auto finishing = DictationEngine::shared().finish(session);
                co_return co_await std::move(finishing);
            },
            [](whisper::DictationSessionID session) -> QCoro::Task<bool> {
                auto cancelling = DictationEngine::shared().cancel(session);
                co_return co_await std::move(cancelling);
            }};
}

SystemDictationOutputClient SystemDictationOutputClient::live() {
    return {[] { return DictationInsert::canInsert(); },
            [](QString text) -> QCoro::Task<SystemDictationDelivery> {
                // The name of what had the focus before anything of ours could change it.
                const std::optional<QString> target = DictationInsert::frontAppName();
                auto putting = DictationInsert::put(std::move(text));
                // Awaited after the target's name was taken, since putting the text may itself
                // move the focus.
                const DictationInsert::Result result = co_await std::move(putting);
                if (result == DictationInsert::Result::copied) co_return SystemDictationDelivery{};
                co_return SystemDictationDelivery{SystemDictationDelivery::Kind::pasted, target};
            }};
}

SystemDictationPresentationClient SystemDictationPresentationClient::live() {
    const auto tap = [](const char* sound) {
        // The hook is looked up at each play, not when the client is built, so one set later is
        // still used and an empty one means silence. The captured pointer refers to a string
        // literal, which lives as long as the process.
        return [sound] {
            if (const auto& play = ShellHooks::shared().tapSound) play(QString::fromLatin1(sound));
        };
    };
    return {tap("tap_chirp"), tap("tap_click"),
            [] { callHook(DictationHooks::shared().showPill); },
            // No system prompt exists here: the permission screen says what the session lacks.
            [] { callHook(DictationHooks::shared().presentPermissions); }};
}

Dictation& Dictation::shared() {
    // Lives as long as the application.
    static Dictation* dictation = new Dictation(SystemDictationClient::live(), SystemDictationOutputClient::live(),
                                                SystemDictationPresentationClient::live());
    return *dictation;
}

Dictation* Dictation::create(QQmlEngine*, QJSEngine*) {
    // Marked as owned by C++, or the QML engine would delete on shutdown the instance that
    // shared() goes on returning.
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

// An empty uptime falls back to the monotonic clock, so m_uptime can be called without a check;
// the clients are stored as given.
Dictation::Dictation(SystemDictationClient system, SystemDictationOutputClient output,
                     SystemDictationPresentationClient presentation, Uptime uptime, QObject* parent)
    : QObject(parent)
    , m_system(std::move(system))
    , m_output(std::move(output))
    , m_presentation(std::move(presentation))
    , m_uptime(uptime ? std::move(uptime) : Uptime(&bootUptime)) {}

Dictation::~Dictation() = default;

void Dictation::setPhase(SystemDictationPhase phase) {
    // Listeners hear of real changes alone. The comparison takes in the session as well as the
    // kind.
    if (phase == m_phase) return;
    m_phase = phase;
    emit systemPhaseChanged();
}

void Dictation::setLanded(std::optional<QString> landed) {
    if (landed == m_landed) return;
    m_landed = std::move(landed);
    emit landedChanged();
}

std::shared_ptr<Dictation::Operation> Dictation::launch(std::function<QCoro::Task<>(std::shared_ptr<Operation>)> step) {
    auto op = std::make_shared<Operation>();
    // The lambda captures nothing and gets the step and the operation as parameters, which are
    // kept in the coroutine's frame; captures would die with the temporary lambda at the first
    // suspension. A QCoro task starts at once, so the step runs up to its first wait before
    // launch() returns.
    async::detach(
        [](std::function<QCoro::Task<>(std::shared_ptr<Operation>)> step, std::shared_ptr<Operation> op) -> QCoro::Task<> {
            auto running = step(op);
            co_await std::move(running);
            // Set after the step has returned, so whoever waits on done sees its final phase and
            // text.
            op->done.set();
        }(std::move(step), op),
        QStringLiteral("диктовка: шаг сессии"));
    return op;
}

void Dictation::startSystem() {
    // A failed session also stops here: stopSystem() or cancelSystem() has to bring it back to
    // idle first.
    if (m_phase.kind != SessionKind::idle) return;
    if (!m_output.canInsert()) {
        // Nothing was started, so the phase stays idle and there is just a message to show.
        setLanded(permissionText());
        m_presentation.requestAccessibility();
        m_presentation.showTerminal();
        return;
    }
    Trace::write(Trace::Kind::state, QStringLiteral("диктовка: старт записи"));
    m_nextGeneration += 1;
    // After the largest number the counter wraps to 0 and goes on to 1, so no session gets the
    // number 0.
    if (m_nextGeneration == 0) m_nextGeneration = 1;
    const Session session{m_nextGeneration};
    // Set before launch(), because the step may run at once and gives up unless it finds this
    // phase and session.
    setPhase({SessionKind::starting, session});
    setLanded(std::nullopt);
    m_presentation.playStart();
    const double started = m_uptime();
    m_operation = launch([this, session, started](std::shared_ptr<Operation> op) {
        return startStep(std::move(op), session, started);
    });
}

QCoro::Task<> Dictation::startStep(std::shared_ptr<Operation> op, Session session, double started) {
    const QPointer<Dictation> self(this);
    // A copy in the coroutine's frame: the call under way stays valid even if the object is
    // destroyed while it waits.
    const SystemDictationClient system = m_system;
    try {
        auto starting = system.start(session, op->stop.get_token());
        co_await std::move(starting);
        // A cancellation may have come during the start. The phase then belongs to cancelStep(),
        // and moving to recording would undo it.
        if (!self || !isPhase(SessionKind::starting, session)) co_return;
        setPhase({SessionKind::recording, session});
        // m_operation is kept on this path, with its step finished, until the finish or the
        // cancellation replaces it. The elapsed seconds are shown in milliseconds, 0.25 as 250.
        Trace::write(Trace::Kind::state, QStringLiteral("диктовка: захват пошёл через %1 мс")
                                             .arg(qint64((m_uptime() - started) * 1000)));
    } catch (const whisper::CancellationError&) {
        if (!self || !isPhase(SessionKind::starting, session)) co_return;
        // The engine's own cancellation is no failure: the phase goes back to idle without a
        // message.
        setPhase({});
        m_operation.reset();
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (!self || !isPhase(SessionKind::starting, session)) co_return;
        // The failed phase keeps its message on show and blocks a new start until a stop or a
        // cancel clears it.
        setPhase({SessionKind::failed, session});
        setLanded(DictationEngine::shortMessage(error));
        Trace::write(Trace::Kind::failure, QStringLiteral("диктовка: запись не пошла - ") + *m_landed);
        m_operation.reset();
    }
}

// Ends the session in the way its phase calls for, waits for the step that does it, and returns
// true when no landed text remains. A cancelled start gives true; a pasted or copied text and an
// error all leave a message and give false.
QCoro::Task<bool> Dictation::stopSystem() {
    const QPointer<Dictation> self(this);
    const SystemDictationPhase phase = m_phase;
    switch (phase.kind) {
    case SessionKind::recording:
        m_presentation.playStop();
        setPhase({SessionKind::finishing, phase.session});
        m_operation = launch([this, session = phase.session](std::shared_ptr<Operation> op) {
            return finishStep(std::move(op), session);
        });
        break;
    // The start has not been confirmed, so there is no recording to finish and the stop becomes a
    // cancellation.
    case SessionKind::starting: beginCancellation(phase.session); break;
    // Another call has already launched the closing step; this one starts nothing and joins the
    // wait below.
    case SessionKind::cancelling:
    case SessionKind::finishing: break;
    case SessionKind::failed:
        // The message is left in place, unlike in cancelSystem(), which also clears it.
        setPhase({});
        m_operation.reset();
        co_return false;
    case SessionKind::idle: co_return !m_landed;
    }
    // The local pointer keeps the operation alive through the wait, since the step it waits for
    // may reset m_operation.
    if (const std::shared_ptr<Operation> op = m_operation) co_await op->done;
    co_return !self || !m_landed;
}

QCoro::Task<> Dictation::finishStep(std::shared_ptr<Operation>, Session session) {
    const QPointer<Dictation> self(this);
    const SystemDictationClient system = m_system;
    const SystemDictationOutputClient output = m_output;
    QString text;
    try {
        auto finishing = system.finish(session);
        text = co_await std::move(finishing);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (!self || !isPhase(SessionKind::finishing, session)) co_return;
        const QString shown = DictationEngine::shortMessage(error);
        Trace::write(Trace::Kind::failure, QStringLiteral("диктовка: ") + DictationEngine::traceMessage(error));
        // The text is set before the phase turns idle, so a listener to the phase change already
        // finds it. The user gets the short message, the journal the traced one.
        setLanded(shown);
        setPhase({});
        m_operation.reset();
        co_return;
    }
    if (!self || !isPhase(SessionKind::finishing, session)) co_return;
    // Counts only: the text itself never reaches the journal.
    const qsizetype characters = Graphemes::boundaries(text).size() - 1;
    Trace::write(Trace::Kind::state, QStringLiteral("диктовка: расшифровано знаков %1").arg(characters));
    auto delivering = output.deliver(text);
    const SystemDictationDelivery delivery = co_await std::move(delivering);
    // Checked again after the delivery: the text may be in place by now, but the phase and the
    // message belong to whoever holds the session.
    if (!self || !isPhase(SessionKind::finishing, session)) co_return;
    if (delivery.kind == SystemDictationDelivery::Kind::copied) {
        setLanded(copiedText());
        m_presentation.requestAccessibility();
    } else {
        // Without a known target the user reads the application's own name, while the journal says
        // it was its own window.
        setLanded(QStringLiteral("Вставил в ") + delivery.target.value_or(QStringLiteral("SORVEL")));
        Trace::write(Trace::Kind::state, QStringLiteral("диктовка: вставил в ") +
                                             delivery.target.value_or(QStringLiteral("своё окно")) +
                                             QStringLiteral(", знаков ") + QString::number(characters));
    }
    setPhase({});
    m_operation.reset();
}

void Dictation::cancelSystem() {
    switch (m_phase.kind) {
    case SessionKind::starting:
    case SessionKind::recording: beginCancellation(m_phase.session); return;
    case SessionKind::failed:
        setPhase({});
        m_operation.reset();
        setLanded(std::nullopt);
        return;
    // Once finishing has begun, a cancel does nothing and the text is still delivered.
    case SessionKind::cancelling:
    case SessionKind::finishing:
    case SessionKind::idle: return;
    }
}

// Asks the current step to stop, files it under its session number and launches the cancellation
// in its place. The step is parked before m_operation is overwritten, because it may go on running
// after the request.
void Dictation::beginCancellation(Session session) {
    std::shared_ptr<Operation> parked;
    if (m_operation) {
        m_operation->stop.request_stop();
        parked = m_operation;
        m_retiring[session.rawValue] = parked;
    }
    setPhase({SessionKind::cancelling, session});
    setLanded(std::nullopt);
    m_operation = launch([this, session, parked](std::shared_ptr<Operation> op) {
        return cancelStep(std::move(op), session, parked);
    });
}

QCoro::Task<> Dictation::cancelStep(std::shared_ptr<Operation>, Session session, std::shared_ptr<Operation> parked) {
    const QPointer<Dictation> self(this);
    const SystemDictationClient system = m_system;
    auto cancelling = system.cancel(session);
    const bool confirmed = co_await std::move(cancelling);
    if (!self) co_return;
    // Both outcomes apply just while this session is still being cancelled.
    if (isPhase(SessionKind::cancelling, session)) {
        if (confirmed) {
            setPhase({});
            m_operation.reset();
        } else {
            // Without a confirmation the phase stays at cancelling, so startSystem() refuses new
            // sessions while the message asks for a restart.
            setLanded(QString::fromUtf8(restartText));
            Trace::write(Trace::Kind::failure, QStringLiteral("диктовка: рекордер не подтвердил отмену сессии"));
            m_presentation.showTerminal();
        }
    }
    // The parked step is kept until it has really ended.
    async::detach(
        [](QPointer<Dictation> self, std::shared_ptr<Operation> parked, quint64 key) -> QCoro::Task<> {
            // Waits in a task of its own, so the cancellation counts as done, and stopSystem()
            // returns, without waiting for the old step. With nothing parked the erase finds no
            // entry and changes nothing.
            if (parked) co_await parked->done;
            if (self) self->m_retiring.erase(key);
        }(self, parked, session.rawValue),
        QStringLiteral("диктовка: отменённый шаг"));
}

} // namespace sorvel::proto

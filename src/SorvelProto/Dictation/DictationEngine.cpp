/*
 * Stands between dictation sessions and the microphone recorder. A session starts in the recorder,
 * a detached loop then reads its level ticks, and finish() brings the text or cancel() drops it.
 * At most one session owns the ticks, and a generation number raised at each takeover and release
 * makes an older reader quit without a word. The engine may be destroyed during a co_await, so
 * members are read afterwards only behind a QPointer check. A tick stream that ends by itself
 * calls autoStopped but leaves the session the owner until finish() or a confirmed cancel().
 */
#include "SorvelProto/Dictation/DictationEngine.h"

#include "SorvelProto/Dictation/ParakeetState.h"
#include "SorvelStorage/Async/Detach.h"
#include "SorvelWhisper/WhisperError.h"

#include "SorvelProto/Library/Graphemes.h"
#include "SorvelProto/Transcription/LocalTranscriber.h"
#include "SorvelWhisper/DictationError.h"
#include "SorvelWhisper/DictationNoSpeechError.h"
#include "SorvelWhisper/DictationSignalError.h"
#include "SorvelWhisper/WhisperLocalTranscriber.h"

#include <QPointer>
#include <chrono>

namespace sorvel::proto {

// The QPointer turns null if the recorder is deleted, and each operation then answers in its own
// way: start throws a cancellation, finish reports that nothing was recording, and cancel returns
// false, meaning not confirmed.
DictationRecorderLifecycleClient DictationRecorderLifecycleClient::live(whisper::WhisperDictationRecorder& recorder) {
    QPointer<whisper::WhisperDictationRecorder> held(&recorder);
    DictationRecorderLifecycleClient client;
    client.start = [held](whisper::DictationSessionID session, std::optional<whisper::DictationAutoStopPolicy> policy)
        -> QCoro::Task<async::Stream<whisper::DictationTick>> {
        if (!held) throw whisper::CancellationError();
        auto starting = held->start(session, policy);
        co_return co_await std::move(starting);
    };
    client.finish = [held](whisper::DictationSessionID session) -> QCoro::Task<QString> {
        if (!held) throw whisper::DictationError::notRecording();
        auto finishing = held->finish(session);
        co_return co_await std::move(finishing);
    };
    client.cancel = [held](whisper::DictationSessionID session) -> QCoro::Task<bool> {
        co_return held ? held->cancel(session) : false;
    };
    return client;
}

DictationEngine& DictationEngine::shared() {
    // Lives as long as the application.
    static DictationEngine* engine = new DictationEngine(localTranscriber());
    return *engine;
}

// m_transcriber is filled from m_ownTranscriber, which works because the header declares the
// owning pointer first. With the declarations swapped it would be read before it is set.
DictationEngine::DictationEngine(std::unique_ptr<whisper::WhisperLocalTranscriber> transcriber,
                                 std::optional<DictationRecorderLifecycleClient> recorder,
                                 BeforeInstallingTicks beforeInstallingTicks, QObject* parent)
    : QObject(parent)
    , m_ownTranscriber(std::move(transcriber))
    , m_transcriber(m_ownTranscriber.get())
    , m_recorder(std::move(recorder))
    , m_beforeInstallingTicks(std::move(beforeInstallingTicks)) {}

DictationEngine::DictationEngine(whisper::WhisperLocalTranscriber& transcriber, QObject* parent)
    : QObject(parent)
    , m_transcriber(&transcriber) {}

// Defined here because the header only forward-declares WhisperLocalTranscriber, and unique_ptr
// needs the complete type to delete it.
DictationEngine::~DictationEngine() = default;

// A recorder client passed to the constructor is used as it is. One made here refers to the
// transcriber, so m_ownRecorder must stay declared after m_ownTranscriber to be destroyed before
// it.
DictationRecorderLifecycleClient& DictationEngine::recorder() {
    if (!m_recorder) {
        // Made on first use: the microphone is not touched before a dictation starts.
        m_ownRecorder = std::make_unique<whisper::WhisperDictationRecorder>(
            *m_transcriber,
            [](std::vector<float> samples) -> QCoro::Task<whisper::DictationSpeechResult> {
                auto recognising = ParakeetState::shared().transcribe(std::move(samples));
                co_return co_await std::move(recognising);
            },
            basePolicy(), whisper::WhisperDictationRecorder::defaultPollInterval);
        m_recorder = DictationRecorderLifecycleClient::live(*m_ownRecorder);
    }
    return *m_recorder;
}

// An unchanged level emits nothing, so the endings can set 0 repeatedly without waking the
// listeners.
void DictationEngine::setLevel(double level) {
    if (level == m_level) return;
    m_level = level;
    emit levelChanged();
}

// Raising the generation disowns the running reader: one started as 4 sees 5 and returns, so it
// neither moves the level again nor calls autoStopped for a session that was already finished or
// cancelled.
void DictationEngine::releaseTicks() {
    ++m_ticksGeneration;
    m_ticksSession.reset();
    setLevel(0);
}

QCoro::Task<> DictationEngine::start(Session session, bool held, std::stop_token stop) {
    const QPointer<DictationEngine> self(this);
    std::optional<whisper::DictationAutoStopPolicy> policy;
    if (held) policy = whisper::DictationAutoStopPolicy::heldKey();
    auto starting = recorder().start(session, policy);
    async::Stream<whisper::DictationTick> ticks = co_await std::move(starting);
    if (!self) throw whisper::CancellationError();
    if (m_beforeInstallingTicks) {
        auto before = m_beforeInstallingTicks(session);
        co_await std::move(before);
        if (!self) throw whisper::CancellationError();
    }
    // The stop token is first looked at here, when the recorder is already running, so the session
    // has to be cancelled there before throwing. An earlier owner also wins: if A holds the ticks
    // and B starts, B is cancelled and A's level keeps flowing. The same session may take its
    // ticks over again.
    if (stop.stop_requested() || (m_ticksSession && *m_ticksSession != session)) {
        auto cancelling = recorder().cancel(session);
        co_await std::move(cancelling);
        throw whisper::CancellationError();
    }
    // Raised before the new reader is launched, so a reader left from an earlier takeover fails
    // its ownership test at its next tick.
    const quint64 generation = ++m_ticksGeneration;
    m_ticksSession = session;
    async::detach(readTicks(session, generation, std::move(ticks)), QStringLiteral("диктовка: уровень звука"), this);
}

QCoro::Task<> DictationEngine::readTicks(Session session, quint64 generation,
                                         async::Stream<whisper::DictationTick> ticks) {
    const QPointer<DictationEngine> self(this);
    // The self test comes first, since the other two read members of an engine that may be gone.
    const auto owns = [&] { return self && m_ticksGeneration == generation && m_ticksSession == session; };
    for (;;) {
        auto next = ticks.next();
        const std::optional<whisper::DictationTick> tick = co_await std::move(next);
        if (!owns()) co_return;
        if (!tick) break;
        setLevel(tick->level);
    }
    // Reached only when the stream ended while still owned. m_ticksSession is kept, because the
    // recognised text has yet to be fetched through finish().
    setLevel(0);
    if (autoStopped) autoStopped(session);
}

QCoro::Task<QString> DictationEngine::finish(Session session) {
    const QPointer<DictationEngine> self(this);
    std::exception_ptr error;
    QString text;
    // The error is held back so that the ticks are released whether the recorder answered or
    // threw, and is then passed on unchanged.
    try {
        auto finishing = recorder().finish(session);
        text = co_await std::move(finishing);
    } catch (...) {
        error = std::current_exception();
    }
    // A late answer for an old session must not release the ticks of a newer one.
    if (self && m_ticksSession == session) releaseTicks();
    if (error) std::rethrow_exception(error);
    co_return text;
}

QCoro::Task<bool> DictationEngine::cancel(Session session) {
    const QPointer<DictationEngine> self(this);
    auto cancelling = recorder().cancel(session);
    const bool confirmed = co_await std::move(cancelling);
    // Without confirmation the session may still be recording, so it keeps the ticks and start()
    // goes on refusing other sessions.
    if (confirmed && self && m_ticksSession == session) releaseTicks();
    co_return confirmed;
}

// Goes from the most exact knowledge to the least: the error's type, then its own user text, then
// words found in its description. The pointer must hold an exception, as rethrowing a null one is
// undefined.
QString DictationEngine::shortMessage(std::exception_ptr error) {
    using whisper::DictationError;
    QString description;
    try {
        std::rethrow_exception(error);
    } catch (const whisper::DictationNoSpeechError&) {
        return QStringLiteral("Не расслышал");
    } catch (const whisper::DictationSignalError&) {
        return QStringLiteral("Сбой распознавания");
    } catch (const DictationError& e) {
        switch (e.kind()) {
        case DictationError::Case::microphoneDenied:
            return QStringLiteral("Нет доступа к микрофону");
        case DictationError::Case::microphoneBusy:
            return QStringLiteral("Микрофон занят записью");
        case DictationError::Case::alreadyRunning:
            return QStringLiteral("Диктовка уже идёт");
        case DictationError::Case::notRecording:
            return QStringLiteral("Диктовка не начиналась");
        case DictationError::Case::noSpeech:
            return QStringLiteral("Не расслышал");
        case DictationError::Case::failed:
            return QStringLiteral("Сбой распознавания");
        }
    } catch (const SorvelError& e) {
        if (const QString own = e.userText(); !own.isEmpty()) {
            const QList<qsizetype> marks = Graphemes::boundaries(own);
            // Cuts at the boundary with index 90, or at the last one when there are fewer, so a
            // long text never ends in the middle of a visible character.
            return own.left(marks[std::min<qsizetype>(90, marks.size() - 1)]);
        }
        description = e.traceText();
    } catch (const std::exception& e) {
        description = QString::fromUtf8(e.what());
    } catch (...) {
    }
    const QString text = description.toLower();
    const auto has = [&](const char* word) { return text.contains(QLatin1String(word)); };
    // The order decides when several words match: "failed to load model: out of memory" is
    // reported as lack of memory, not as a model that did not load. An empty description matches
    // none and gets the general wording.
    if (has("memory") || has("resource")) return QStringLiteral("Не хватило памяти на такую длинную запись");
    if (has("cancel")) return QStringLiteral("Разбор отменён");
    if (has("load") || has("model")) return QStringLiteral("Модель распознавания не загрузилась");
    if (has("audio") || has("file")) return QStringLiteral("Не смог прочитать звук этого файла");
    return QStringLiteral("Сбой распознавания - подробности в журнале");
}

QString DictationEngine::traceMessage(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const whisper::DictationNoSpeechError& e) {
        return QStringLiteral("Не расслышал (") + e.diagnosticDescription() + QLatin1Char(')');
    } catch (const whisper::DictationSignalError& e) {
        switch (e.kind()) {
        case whisper::DictationSignalError::Case::nonFiniteSample:
            return QStringLiteral("Сбой распознавания (invalid_signal non_finite_sample)");
        case whisper::DictationSignalError::Case::nonFiniteConfidence:
            return QStringLiteral("Сбой распознавания (invalid_signal non_finite_confidence)");
        case whisper::DictationSignalError::Case::analysisUnavailable:
            return QStringLiteral("Сбой распознавания (invalid_signal analysis_unavailable)");
        }
    } catch (...) {
    }
    // Errors without a more detailed journal form, including those swallowed just above, end up
    // with the short text.
    return shortMessage(error);
}

} // namespace sorvel::proto

/*
 * Carries one dictation session through idle, starting, recording and finishing, with m_phase as
 * the state shared by start, poll, finish and cancel. start opens the capture, hands out a tick
 * stream and detaches poll, which feeds that stream and may set m_stopReason. finish takes the
 * samples from the capture and passes them to recognise or, without an owner's recognizer, to
 * recogniseWithWhisper. finish accepts only the recording phase, so start has to complete first,
 * while cancel may come at any time. The phase or the recorder itself may be gone after a wait, so
 * both are checked again before the session goes on.
 */
#include "WhisperDictationRecorder.h"

#include "DictationError.h"
#include "DictationNoSpeechError.h"
#include "DictationSignalError.h"
#include "SorvelStorage/Async/Detach.h"
#include "WhisperError.h"

#include <QPointer>
#include <algorithm>
#include <cmath>

namespace sorvel::whisper {
namespace {

// Inclusive: a confidence of 0.6 passes and 0.59 is rejected. Only the owner's recognizer is held
// to it, as the Whisper path gets plain text.
constexpr double minimumConfidence = 0.6;

} // namespace

WhisperDictationRecorder::WhisperDictationRecorder(WhisperLocalTranscriber& transcriber, Speech speech,
                                                   DictationAutoStopPolicy policy,
                                                   std::chrono::milliseconds pollInterval, QObject* parent)
    : WhisperDictationRecorder(SampleTranscriber::over(transcriber), std::move(speech), policy, pollInterval,
                               new DictationAudioCapture, &DictationSignalProfile::of, Clock::monotonic(),
                               parent) {}

WhisperDictationRecorder::WhisperDictationRecorder(SampleTranscriber transcriber, Speech speech,
                                                   DictationAutoStopPolicy policy,
                                                   std::chrono::milliseconds pollInterval,
                                                   DictationAudioCapture* capture,
                                                   SignalProfileFactory signalProfileFactory, Clock clock,
                                                   QObject* parent)
    : QObject(parent)
    , m_transcriber(std::move(transcriber))
    , m_speech(std::move(speech))
    , m_basePolicy(policy)
    , m_capture(capture)
    , m_pollInterval(pollInterval)
    , m_signalProfileFactory(std::move(signalProfileFactory))
    , m_clock(std::move(clock)) {
    // Qt now deletes the capture together with the recorder, so the caller must pass a non-null
    // capture and must not delete it.
    m_capture->setParent(this);
}

// poll holds its own reference to the stop source, so the request also reaches a loop that is
// still asleep.
WhisperDictationRecorder::~WhisperDictationRecorder() {
    endPolling();
}

// The kind is tested first because an idle phase still carries a default session id, which must
// not count as a match.
bool WhisperDictationRecorder::isSessionPhase(DictationSessionID session) const {
    return m_phase.kind != Phase::Kind::idle && m_phase.session == session;
}

QCoro::Task<async::Stream<DictationTick>>
WhisperDictationRecorder::start(DictationSessionID session, std::optional<DictationAutoStopPolicy> policy,
                                std::stop_token stop) {
    // Session ids are ordered. After a cancel of 7, a start with 5 or 7 throws here and one with 8
    // goes on.
    if (session <= m_invalidatedThrough) throw CancellationError();
    if (m_phase.kind != Phase::Kind::idle) throw DictationError::alreadyRunning();
    // Claimed before the first wait, so a second start that arrives while the capture is opening
    // meets alreadyRunning.
    m_phase = {Phase::Kind::starting, session};
    m_sessionPolicy = policy;

    QPointer<WhisperDictationRecorder> self(this);
    try {
        auto starting = m_capture->start(session, stop);
        co_await starting;
    } catch (...) {
        // Only this session's claim is undone: a cancel may have freed the phase meanwhile, and
        // another session may have taken it.
        if (self && isPhase(Phase::Kind::starting, session)) m_phase = {};
        throw;
    }
    if (!self) throw CancellationError();
    // The capture can open successfully after a cancel or a stop request. It is then cancelled
    // here, since no poll or finish will follow for this session.
    if (!isPhase(Phase::Kind::starting, session) || session <= m_invalidatedThrough ||
        stop.stop_requested()) {
        m_capture->cancel(session);
        if (isSessionPhase(session)) m_phase = {};
        throw CancellationError();
    }
    m_phase = {Phase::Kind::recording, session};
    // Cleared only here, so the reason for the last stop stays readable after finish, until the
    // next recording begins.
    m_stopReason.reset();
    // The model loads while the user speaks.
    if (!m_speech) startWarmup();
    auto made = async::Stream<DictationTick>::make();
    m_ticks = std::move(made.second);
    // Each session gets a new source, so a loop of an earlier session that is still asleep stays
    // stopped when the next one starts.
    m_pollStop = std::make_shared<std::stop_source>();
    async::detach(poll(session, m_pollStop), QStringLiteral("диктовка: слежу за уровнем"), this);
    co_return std::move(made.first);
}

QCoro::Task<> WhisperDictationRecorder::poll(DictationSessionID session,
                                             std::shared_ptr<std::stop_source> stop) {
    QPointer<WhisperDictationRecorder> self(this);
    // The clock, interval and rules are copied before the first wait: the sleep then needs nothing
    // from a recorder that may be destroyed meanwhile, and the limits stay fixed for the whole
    // session.
    const Clock clock = m_clock;
    const std::chrono::milliseconds interval = m_pollInterval;
    const DictationAutoStopPolicy rules = policy();
    const QDateTime started = clock.now();
    bool heardVoice = false;
    // Times in the clock's milliseconds, so that a limit is met exactly when it is reached.
    qint64 lastVoice = 0;
    const auto seconds = [](qint64 milliseconds) { return double(milliseconds) / 1000.0; };
    if (!isPhase(Phase::Kind::recording, session)) co_return;
    for (;;) {
        auto sleeping = clock.sleep(interval);
        co_await sleeping;
        // self is tested first, as the later terms may read members only while the recorder
        // exists.
        if (!self || stop->stop_requested() || !isPhase(Phase::Kind::recording, session)) co_return;
        const qint64 elapsed = started.msecsTo(clock.now());
        const double level = m_capture->level(session);
        if (m_ticks) m_ticks->yield({level, seconds(elapsed)});

        std::optional<DictationStopReason> reason;
        // Tested before silence, so when both limits are met on the same tick the reason is
        // limitReached.
        if (seconds(elapsed) >= rules.maxDuration) {
            reason = DictationStopReason::limitReached;
        } else {
            const bool voice = level >= rules.relativeSpeechThreshold;
            // Silence is counted from the last voiced tick. With voice last heard at 2000 ms and a
            // silenceTimeout of 1.5, the tick at 3500 ms gives 1.5 s and stops the session. Until
            // a first voiced tick, startTimeout applies instead.
            const qint64 candidate = voice ? elapsed : lastVoice;
            if (voice || heardVoice) {
                if (seconds(elapsed - candidate) >= rules.silenceTimeout)
                    reason = DictationStopReason::silence;
            } else if (seconds(elapsed) >= rules.startTimeout) {
                reason = DictationStopReason::noSpeech;
            }
            heardVoice = heardVoice || voice;
            lastVoice = candidate;
        }
        if (!reason) continue;
        // The capture keeps recording: the owner finishes the session.
        m_stopReason = reason;
        if (m_ticks) m_ticks->finish();
        m_ticks.reset();
        m_pollStop.reset();
        co_return;
    }
}

QCoro::Task<QString> WhisperDictationRecorder::finish(DictationSessionID session) {
    if (!isPhase(Phase::Kind::recording, session)) throw DictationError::notRecording();
    // Leaving the recording phase at once makes a second finish throw notRecording and the poll
    // loop quit at its next check.
    m_phase = {Phase::Kind::finishing, session};
    std::vector<float> samples;
    try {
        samples = m_capture->finish(session);
    } catch (...) {
        if (isPhase(Phase::Kind::finishing, session)) m_phase = {};
        throw;
    }
    endPolling();

    QPointer<WhisperDictationRecorder> self(this);
    // The failure is held back so that the phase returns to idle first, whether recognition
    // succeeded or threw.
    std::exception_ptr failure;
    QString text;
    try {
        if (m_stopReason == DictationStopReason::noSpeech) throw DictationNoSpeechError::automaticStop();
        // 4799 samples are rejected and 4800 go on to recognition.
        if (samples.size() < std::size_t(minimumSampleCount))
            throw DictationNoSpeechError::tooShort(int(samples.size()), minimumSampleCount);
        auto recognising =
            m_speech ? recognise(std::move(samples)) : recogniseWithWhisper(std::move(samples));
        text = co_await recognising;
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && isPhase(Phase::Kind::finishing, session)) m_phase = {};
    if (failure) std::rethrow_exception(failure);
    co_return text;
}

QCoro::Task<QString> WhisperDictationRecorder::recognise(std::vector<float> samples) {
    // Measured before the samples are moved into the recognizer below.
    const DictationSignalProfile profile = m_signalProfileFactory(samples);
    if (profile.maximumFrameRMS < 1e-4) throw DictationNoSpeechError::digitalSilence(profile.maximumFrameRMS);
    // Written as a negated conjunction so that a NaN in one of the floating-point measures fails
    // its comparison and rejects the recording.
    if (!(profile.activeFrameCount >= 2 && profile.dynamicRangeRatio >= 1.8 && profile.crestFactor >= 2.5 &&
          profile.maximumAutocorrelation >= 0.25))
        throw DictationNoSpeechError::stationarySignal(
            profile.dynamicRangeRatio, profile.crestFactor, profile.activeFrameCount,
            profile.maximumAutocorrelation, profile.minimumSpectralFlatness);
    auto asking = m_speech(std::move(samples));
    const DictationSpeechResult result = co_await asking;
    // Checked before the threshold because NaN < 0.6 is false, so a NaN confidence would otherwise
    // pass.
    if (!std::isfinite(result.confidence)) throw DictationSignalError::nonFiniteConfidence();
    if (result.text.isEmpty()) throw DictationNoSpeechError::recognizerEmpty();
    if (result.confidence < minimumConfidence)
        throw DictationNoSpeechError::lowConfidence(result.confidence, minimumConfidence);
    co_return result.text;
}

QCoro::Task<QString> WhisperDictationRecorder::recogniseWithWhisper(std::vector<float> samples) {
    // A reference into the recorder, so it may be used only before the first wait; by then both
    // energy checks are done.
    const DictationAutoStopPolicy& rules = policy();
    const double threshold = speechThreshold(samples, rules);
    // Comes before the wait for the model, so a recording without enough voice is rejected at
    // once. A run exactly as long as the minimum passes.
    if (longestVoicedRun(samples, threshold) < rules.minimumSpeechDuration)
        throw DictationNoSpeechError::whisperEnergyPreflight();
    QPointer<WhisperDictationRecorder> self(this);
    // Recognition never starts while the warm-up still prepares the model.
    if (const std::shared_ptr<Warmup> warmup = m_warmup) {
        co_await warmup->done;
        if (!self) throw CancellationError();
        // A later start may have put a newer warm-up here, which must stay for its own finish to
        // wait on.
        if (m_warmup == warmup) m_warmup.reset();
    }
    auto transcribing = m_transcriber.transcribe(std::move(samples), {});
    const QString text = co_await transcribing;
    if (text.isEmpty()) throw DictationNoSpeechError::recognizerEmpty();
    co_return text;
}

bool WhisperDictationRecorder::cancel(DictationSessionID session) {
    // Raised even when the capture answers false, so a start that is still waiting sees it and
    // throws. The maximum keeps a late cancel of an older id from reviving newer cancelled ones.
    m_invalidatedThrough = std::max(m_invalidatedThrough, session);
    const bool answer = m_capture->cancel(session);
    // If the capture answers false, polling and the phase are left as they are.
    if (answer && isSessionPhase(session)) {
        // The warm-up is left running.
        endPolling();
        m_phase = {};
    }
    return answer;
}

// Both members are tested and cleared, so a repeated call does nothing and the destructor can
// follow finish or cancel.
void WhisperDictationRecorder::endPolling() {
    if (m_pollStop) m_pollStop->request_stop();
    m_pollStop.reset();
    if (m_ticks) m_ticks->finish();
    m_ticks.reset();
}

void WhisperDictationRecorder::startWarmup() {
    // A warm-up still running from an earlier session keeps its own reference and sets its own
    // event, so replacing the pointer does not disturb it.
    m_warmup = std::make_shared<Warmup>();
    async::detach(warmUp(m_transcriber, m_warmup), QStringLiteral("диктовка: прогрев модели"));
}

// Static, with its arguments taken by value: it touches no recorder and can run on after the
// recorder is gone.
QCoro::Task<> WhisperDictationRecorder::warmUp(SampleTranscriber transcriber,
                                               std::shared_ptr<Warmup> warmup) {
    try {
        auto preparing = transcriber.prepare();
        co_await preparing;
    } catch (...) {
        // Its failure shows again when recognition prepares the model itself.
    }
    // Set after a failure too; otherwise recogniseWithWhisper would wait forever.
    warmup->done.set();
}

} // namespace sorvel::whisper

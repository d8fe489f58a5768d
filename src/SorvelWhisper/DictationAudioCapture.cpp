/*
 * Takes the microphone through idle, starting and recording for one session at a time. start
 * claims the phase before it suspends for the permission, so a cancel, a newer start or the
 * destruction of the object can happen meanwhile, and it checks for each after resuming. finish
 * and cancel both lead from recording back to idle, the first with the samples, the second
 * without. Physical steps go to the hooks when they are set, otherwise to the processor.
 */
#include "DictationAudioCapture.h"

#include "DictationError.h"
#include "WhisperError.h"

#include <QPointer>
#include <algorithm>
#include <cmath>

namespace sorvel::whisper {
DictationAudioCapture::DictationAudioCapture(QObject* parent)
    : DictationAudioCapture(
          std::make_unique<AudioProcessor>(AudioProcessor::microphone(QStringLiteral("Sorvel dictation"))),
          parent) {}

DictationAudioCapture::DictationAudioCapture(DictationAudioCaptureHooks hooks, QObject* parent)
    : QObject(parent)
    , m_hooks(std::move(hooks)) {}

DictationAudioCapture::DictationAudioCapture(std::unique_ptr<AudioProcessor> processor, QObject* parent)
    : QObject(parent)
    , m_processor(std::move(processor)) {}

DictationAudioCapture::~DictationAudioCapture() = default;

QCoro::Task<> DictationAudioCapture::start(DictationSessionID session, std::stop_token stop) {
    // After a cancel of 5, starts for 5 and below are refused. The mark begins at 0, so session 0
    // can never start.
    if (session <= m_invalidatedThrough) throw CancellationError();
    if (m_phase.kind != Phase::Kind::idle) throw DictationError::alreadyRunning();
    // Claimed before the await, so that a second start meanwhile gets alreadyRunning.
    m_phase = {Phase::Kind::starting, session};

    QPointer<DictationAudioCapture> self(this);
    auto asking = m_hooks ? m_hooks->requestPermission() : m_processor->requestRecordPermission();
    const bool allowed = co_await asking;
    // The pointer turns null if the object is destroyed during the await; no member may be touched
    // before this check.
    if (!self) throw CancellationError();
    // A cancel has reset the phase, and a newer session may already have claimed it, so the phase
    // is left as it is.
    if (!isPhase(Phase::Kind::starting, session)) {
        releaseUnlessInUse();
        throw CancellationError();
    }
    // Cancelling 7 while 5 is starting leaves the phase alone but raises the mark to 7, so 5 is
    // stopped here.
    if (session <= m_invalidatedThrough || stop.stop_requested()) {
        m_phase = {};
        releaseUnlessInUse();
        throw CancellationError();
    }
    if (!allowed) {
        m_phase = {};
        releaseUnlessInUse();
        throw DictationError::microphoneDenied();
    }
    try {
        if (m_hooks)
            m_hooks->startPhysical();
        else
            m_processor->startRecordingLive();
    } catch (...) {
        // Back to idle before throwing, or every later start would fail with alreadyRunning.
        m_phase = {};
        releaseUnlessInUse();
        throw DictationError::failed(std::current_exception());
    }
    m_phase = {Phase::Kind::recording, session};
}

bool DictationAudioCapture::cancel(DictationSessionID session) {
    // The maximum keeps a late cancel of an older session from lowering the mark.
    m_invalidatedThrough = std::max(m_invalidatedThrough, session);
    switch (m_phase.kind) {
    case Phase::Kind::idle:
        return true;
    case Phase::Kind::starting:
        if (m_phase.session != session) return false;
        // The pending start fails at its re-check and drops what it prepared.
        m_phase = {};
        return true;
    case Phase::Kind::recording:
        if (m_phase.session != session) return false;
        if (m_hooks) {
            (void)m_hooks->stopAndTakeSamples();
        } else {
            m_processor->stopRecording();
            m_processor->purgeAudioSamples();
        }
        m_phase = {};
        return true;
    }
    return false;
}

std::vector<float> DictationAudioCapture::finish(DictationSessionID session) {
    if (!isPhase(Phase::Kind::recording, session)) throw DictationError::notRecording();
    std::vector<float> samples;
    if (m_hooks) {
        samples = m_hooks->stopAndTakeSamples();
    } else {
        m_processor->stopRecording();
        samples = m_processor->takeAudioSamples();
    }
    m_phase = {};
    return samples;
}

double DictationAudioCapture::level(DictationSessionID session) const {
    if (!isPhase(Phase::Kind::recording, session)) return 0;
    const double level = m_hooks ? m_hooks->currentLevel() : m_processor->lastRelativeEnergy();
    // NaN is handled first because clamp would let it through.
    return std::isnan(level) ? 0.0 : std::clamp(level, 0.0, 1.0);
}

void DictationAudioCapture::releaseUnlessInUse() {
    // Outside idle the processor belongs to another session, whose capture this would cut off.
    if (m_processor && m_phase.kind == Phase::Kind::idle) m_processor->stopRecording();
}

} // namespace sorvel::whisper

/*
 * Turns microphone audio into captions that grow during speech, then into one final text. start()
 * gets permission and a runtime lease, begins recording and detaches refreshLoop(), which keeps
 * transcribing the audio after m_settledUpTo and yields updates to the stream that start()
 * returned. Text from a window that was cut off settles for good, while newer text is a draft
 * replaced each round. finish() and cancel() both go through stopCapture(), and finish()
 * transcribes the captured samples afresh instead of using the settled text. Coroutines resumed
 * after a wait check that the object still exists before touching its members.
 */
#include "WhisperLiveTranscriber.h"

#include "DictationError.h"
#include "DictationSignal.h"
#include "EnergyVoiceActivityDetector.h"
#include "SorvelStorage/Async/Detach.h"
#include "VoiceActivityChunker.h"
#include "WhisperError.h"
#include "WhisperHallucinationFilter.h"
#include "WhisperJournal.h"
#include "WhisperRecognizer.h"
#include "WhisperTranscriptSanitizer.h"

#include <QPointer>
#include <algorithm>
#include <limits>
#include <span>

namespace sorvel::whisper {
namespace {

// Finish sends the capture to Whisper only with a voiced stretch this long.
constexpr double minimumVoicedSeconds = 0.4;

} // namespace

QString LiveTranscriptUpdate::text() const {
    if (settled.isEmpty()) return draft;
    if (draft.isEmpty()) return settled;
    return settled + QLatin1Char(' ') + draft;
}

WhisperLiveTranscriber::WhisperLiveTranscriber(WhisperLocalTranscriber& transcriber, QObject* parent)
    : WhisperLiveTranscriber(SampleTranscriber::over(transcriber),
                             std::make_unique<AudioProcessor>(
                                 AudioProcessor::microphone(QStringLiteral("Sorvel live captions"))),
                             Clock::monotonic(), parent) {}

WhisperLiveTranscriber::WhisperLiveTranscriber(SampleTranscriber transcriber,
                                               std::unique_ptr<AudioProcessor> processor, Clock clock,
                                               QObject* parent)
    : QObject(parent)
    , m_transcriber(std::move(transcriber))
    , m_processor(std::move(processor))
    , m_clock(std::move(clock)) {}

WhisperLiveTranscriber::~WhisperLiveTranscriber() {
    cancel();
}

QCoro::Task<async::Stream<LiveTranscriptUpdate>> WhisperLiveTranscriber::start() {
    if (m_running || m_starting) throw DictationError::alreadyRunning();
    m_starting = true;
    // cancel() raises m_generation, so a start() suspended below finds its copy out of date when
    // it resumes and ends with CancellationError before the microphone is opened.
    const quint64 generation = m_generation;
    QPointer<WhisperLiveTranscriber> self(this);
    std::optional<WhisperRuntimeLease> lease;
    std::exception_ptr failure;
    try {
        auto asking = m_processor->requestRecordPermission();
        const bool allowed = co_await asking;
        if (!self || generation != m_generation) throw CancellationError();
        if (!allowed) throw DictationError::microphoneDenied();
        lease = m_transcriber.reserveLiveRuntime();
        // Also kept in the member, so cancel() can give the lease back while prepare() is still
        // running.
        m_runtimeLease = lease;
        auto preparing = m_transcriber.prepare();
        co_await preparing;
        if (!self || generation != m_generation) throw CancellationError();
        try {
            m_processor->startRecordingLive();
        } catch (...) {
            throw DictationError::failed(std::current_exception());
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Gone meanwhile: its destructor gave everything back.
    if (!self) std::rethrow_exception(failure);
    m_starting = false;
    if (failure) {
        failStart(lease);
        std::rethrow_exception(failure);
    }

    m_running = true;
    m_settled.clear();
    m_settledUpTo = 0;
    auto made = async::Stream<LiveTranscriptUpdate>::make();
    m_updates = std::move(made.second);
    m_loopStop = std::make_shared<std::stop_source>();
    async::detach(refreshLoop(m_loopStop), QStringLiteral("субтитры: обновление"), this);
    co_return std::move(made.first);
}

void WhisperLiveTranscriber::failStart(const std::optional<WhisperRuntimeLease>& lease) {
    // Only this start used the microphone: nothing else runs while one is under way.
    m_processor->stopRecording();
    // A cancel() during the start has already emptied m_runtimeLease; the comparison then fails
    // and the lease is not released twice.
    if (lease && m_runtimeLease == lease) releaseRuntime();
}

// The loop holds its own stop source: after a stop and a new start() m_running is true again, but
// the old loop still sees its source stopped and ends.
QCoro::Task<> WhisperLiveTranscriber::refreshLoop(std::shared_ptr<std::stop_source> stop) {
    QPointer<WhisperLiveTranscriber> self(this);
    const Clock clock = m_clock;
    m_loopStarted = clock.now();
    // Rounds keep to the refresh; one that outlasts it is followed at once by the next, so the
    // refreshes that fell within it are skipped rather than queued.
    std::chrono::milliseconds wait = refresh;
    bool slowRoundTold = false;
    for (;;) {
        auto sleeping = clock.sleep(wait);
        co_await sleeping;
        if (!self || stop->stop_requested() || !m_running) co_return;
        // Reset before the early continue below: a slow round leaves the wait at zero, and without
        // new audio the loop would then spin.
        wait = refresh;
        std::pair<std::vector<float>, std::size_t> unsettled =
            m_processor->newestSamples(m_settledUpTo, std::numeric_limits<std::size_t>::max());
        std::vector<float> window = std::move(unsettled.first);
        // Rounds slower than speech: past two windows behind, the oldest audio is left out so the
        // captions stay live.
        if (window.size() > 2 * windowSamples) {
            const std::size_t skipped = window.size() - windowSamples;
            // With 2.5 windows waiting, 1.5 are skipped and the newest one remains, so this round
            // gives a draft and settles nothing.
            m_settledUpTo += skipped;
            window.erase(window.begin(), window.begin() + std::ptrdiff_t(skipped));
        }
        if (const std::size_t quiet = leadingQuiet(window); quiet > 0) {
            m_settledUpTo += quiet;
            window.erase(window.begin(), window.begin() + std::ptrdiff_t(quiet));
        }
        // More than a window after the settled point: the oldest window, cut at a quiet place in
        // its second half, is heard once and settles, so no word is heard twice or left out.
        const bool settling = window.size() > windowSamples;
        if (settling) {
            const std::span<const float> later = std::span<const float>(window).subspan(windowSamples / 2, windowSamples / 2);
            // The split is an offset into the second half: a quiet place a quarter window into it
            // makes the heard part three quarters of a window, and the rest waits for the next
            // round.
            window.resize(windowSamples / 2 + VoiceActivityChunker().splitPoint(later, settleMargin));
        }
        // No new audio, or too little to transcribe: nothing to publish.
        if (window.size() < minimumWindowSamples) continue;
        const std::size_t heard = window.size();
        const QDateTime began = clock.now();
        std::optional<QString> text;
        try {
            auto transcribing = m_transcriber.transcribe(std::move(window), stop->get_token());
            text = co_await transcribing;
        } catch (...) {
            // Published as a round with an empty draft.
        }
        if (!self || stop->stop_requested() || !m_running) co_return;
        const std::chrono::milliseconds took(std::max<qint64>(began.msecsTo(clock.now()), 0));
        wait = std::max(refresh - took, std::chrono::milliseconds(0));
        if (took > refresh && !slowRoundTold) {
            slowRoundTold = true;
            WhisperJournal::write(QStringLiteral("субтитры: круг распознавания %1 с дольше обновления %2 с - "
                                                 "обновляю, как только круг готов")
                                      .arg(double(took.count()) / 1000.0, 0, 'f', 1)
                                      .arg(double(refresh.count()) / 1000.0, 0, 'f', 1));
        }
        // The model's tags of what it heard ("[Music]") are nobody's words.
        if (text) text = WhisperHallucinationFilter::withoutTags(*text).trimmed();
        // A failure leaves m_settledUpTo where it was, so the next round tries the same audio
        // again.
        if (!text) {
            publish({});
        } else if (settling) {
            if (!text->isEmpty()) m_settled = m_settled.isEmpty() ? *text : m_settled + QLatin1Char(' ') + *text;
            // Advances even when the text is empty, as after a window of nothing but tags;
            // otherwise the same audio would be transcribed again.
            m_settledUpTo += heard;
            publish({});
        } else {
            publish(withoutTrailingLoop(*text));
        }
    }
}

// Counts the samples that can be dropped before the first voiced frame, keeping quietBeforeVoice
// of lead. If frame 30 is the first voiced one and frames have 1600 samples, that is 48000 less
// the lead. Without any voice it returns 0, so the window is kept whole.
std::size_t WhisperLiveTranscriber::leadingQuiet(std::span<const float> window) {
    const EnergyVoiceActivityDetector detector;
    const std::vector<bool> voiced = detector.voiceActivity(window);
    const auto first = std::find(voiced.begin(), voiced.end(), true);
    if (first == voiced.end()) return 0;
    const std::size_t voice = std::size_t(first - voiced.begin()) * detector.frameLength();
    return voice > quietBeforeVoice ? voice - quietBeforeVoice : 0;
}

static_assert(WhisperLiveTranscriber::quietBeforeVoice ==
              std::size_t(WhisperRecognizer::quietBeforeVoice * WhisperRecognizer::sampleRate));

QString WhisperLiveTranscriber::withoutTrailingLoop(const QString& draft) {
    const QStringList words = draft.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QStringList letters;
    letters.reserve(words.size());
    for (const QString& word : words) {
        QString kept;
        for (const QChar c : word)
            if (c.isLetterOrNumber()) kept.append(c.toLower());
        // Appended even when empty, as for a lone dash, because letters and words must share the
        // same indexes.
        letters.append(kept);
    }
    const auto n = words.size();
    const auto same = [&](qsizetype a, qsizetype b, qsizetype length) {
        for (qsizetype i = 0; i < length; ++i)
            if (letters[a + i] != letters[b + i]) return false;
        return true;
    };
    qsizetype loopStart = n;
    qsizetype loopUnit = 0;
    for (qsizetype unit = 1; unit <= loopUnitWords; ++unit)
        for (qsizetype partial = 0; partial < unit; ++partial) {
            // Whole copies up to end, then the first partial words of one more.
            const qsizetype end = n - partial;
            if (end < loopCopies * unit || !same(end - unit, end, partial)) continue;
            qsizetype copies = 1;
            while (end - (copies + 1) * unit >= 0 && same(end - (copies + 1) * unit, end - unit, unit)) ++copies;
            // The earliest start wins; on a tie the shorter unit stays, since it was tried first.
            if (copies >= loopCopies && end - copies * unit < loopStart) {
                loopStart = end - copies * unit;
                loopUnit = unit;
            }
        }
    if (loopStart == n) return draft;
    // A loop read from its earliest word may begin with the end of the sentence said before it
    // («is Daniel. I'm Daniel. I'm Daniel.»): that sentence is kept whole.
    using WhisperTranscriptSanitizer::endsSentence;
    if (loopStart > 0 && !endsSentence(words[loopStart - 1]))
        for (qsizetype i = loopStart; i + 1 < loopStart + loopUnit; ++i)
            if (endsSentence(words[i])) {
                loopStart = i + 1;
                break;
            }
    return words.first(loopStart).join(QLatin1Char(' '));
}

void WhisperLiveTranscriber::publish(const QString& draft) {
    if (!m_updates) return;
    const double elapsed = double(m_loopStarted.msecsTo(m_clock.now())) / 1000.0;
    m_updates->yield({m_settled, draft, m_processor->lastRelativeEnergy(), elapsed});
}

// Ends the loop and the stream but keeps the runtime lease, which finish() still needs for its
// transcription. The stop request also reaches a transcription under way through its token. The
// null checks matter because cancel() may come before any start().
std::vector<float> WhisperLiveTranscriber::stopCapture() {
    m_running = false;
    if (m_loopStop) m_loopStop->request_stop();
    m_loopStop.reset();
    if (m_updates) m_updates->finish();
    m_updates.reset();
    m_processor->stopRecording();
    return m_processor->takeAudioSamples();
}

void WhisperLiveTranscriber::releaseRuntime() {
    // The member is emptied before the call, so a cancel() followed by the destructor releases the
    // lease once.
    if (const std::optional<WhisperRuntimeLease> lease = std::exchange(m_runtimeLease, std::nullopt))
        m_transcriber.releaseLiveRuntime(*lease);
}

QCoro::Task<QString> WhisperLiveTranscriber::finish() {
    if (!m_running) throw DictationError::notRecording();
    std::vector<float> samples = stopCapture();
    if (samples.size() >= minimumFinishSamples) {
        const double threshold = DictationSignal::speechThreshold(samples, {});
        // One unbroken run has to reach the limit; separate bursts of 0.1 s do not add up.
        if (DictationSignal::longestVoicedRun(samples, threshold) >= minimumVoicedSeconds) {
            QPointer<WhisperLiveTranscriber> self(this);
            std::exception_ptr failure;
            QString text;
            try {
                auto transcribing = m_transcriber.transcribe(std::move(samples), {});
                text = co_await transcribing;
            } catch (...) {
                failure = std::current_exception();
            }
            // A destroyed object has already released the lease through cancel(). Otherwise it
            // goes back here before a failure is rethrown.
            if (self) releaseRuntime();
            if (failure) std::rethrow_exception(failure);
            co_return text;
        }
    }
    releaseRuntime();
    throw DictationError::noSpeech();
}

void WhisperLiveTranscriber::cancel() {
    ++m_generation;
    (void)stopCapture();
    releaseRuntime();
}

} // namespace sorvel::whisper

/*
 * Turns text into sound in two stages: preparation puts a loaded voice in m_kit, and a reading
 * runs the text's pieces through it into the audio output. Both stages run as detached coroutines
 * that leave their outcome in a shared record and then set its event, so several callers can wait
 * on one run. Generation and loading happen on the speech thread, while the members are changed
 * between awaits on the owner's thread. After an await, code that goes on to use members first
 * tests a QPointer, because the synthesizer may be gone by then. A reading needs a successful
 * prepare() first.
 */
#include "LocalSpeechSynthesizer.h"

#include "PiperVoiceEngine.h"
#include "SpeechAudioOutput.h"
#include "SpeechEngineError.h"
#include "SpeechPitchAligner.h"
#include "SpeechSilenceTrimmer.h"
#include "SpeechTextSplitter.h"
#include "SorvelStorage/Async/Detach.h"
#include "SorvelStorage/Async/Event.h"
#include "SorvelStorage/Async/OffThread.h"
#include "SorvelStorage/Async/SerialQueue.h"
#include "SorvelStorage/SorvelStorage.h"

#include <QPointer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <stop_token>

namespace sorvel::speech {
namespace {

using Kind = SpeechPreparationNotice::PreparationFailureKind;

// A reading that was stopped: play answers it as cancelled, never as a failure.
struct ReadingCancelled {};

// User-facing text for a failure kind; the technical detail travels separately in the notice.
QString reasonOf(Kind kind) {
    switch (kind) {
    case Kind::download: return QStringLiteral("Модель не скачалась.");
    case Kind::modelFiles: return QStringLiteral("Файлы модели на диске неполные.");
    case Kind::modelLoad: return QStringLiteral("Модель не загрузилась в память.");
    case Kind::other: return QStringLiteral("Модель не загрузилась.");
    }
    return {};
}

// The reason a failed delivery shows: the mirror's own text, else that the model did not come.
QString deliveryReason(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const TTSMirror::MirrorError& mirrorError) {
        return mirrorError.userText();
    } catch (...) {
        return reasonOf(Kind::download);
    }
}

// Prefers the text meant for users and falls back to the trace text when that is empty, so a known
// error does not come out blank.
QString plainDescription(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const SorvelError& known) {
        const QString text = known.userText();
        return text.isEmpty() ? known.traceText() : text;
    } catch (const std::exception& other) {
        return QString::fromUtf8(other.what());
    } catch (...) {
        return QStringLiteral("неизвестная ошибка");
    }
}

// Callers may leave the handler out, and calling an empty std::function would throw.
void tell(const LocalSpeechSynthesizer::NoticeHandler& onNotice, SpeechPreparationNotice notice) {
    if (onNotice) onNotice(notice);
}

// Fires its action once, from whichever thread gets there first.
class StartedOnce {
public:
    explicit StartedOnce(std::function<void()> action)
        : m_action(std::move(action)) {}
    void fire() {
        // The exchange sets the flag and returns its old value in one step, so two threads
        // arriving together cannot both pass.
        if (m_fired.exchange(true)) return;
        if (m_action) m_action();
    }

private:
    std::atomic<bool> m_fired{false};
    std::function<void()> m_action;
};

// What one read-aloud keeps across its pieces; used on the synthesizer's thread only.
struct Reading {
    Reading(std::stop_token stopToken, SpeechAudioOutput* out, int rate, double maximumPause, int voiceSpeaker,
            std::function<void()> onStarted)
        : stop(std::move(stopToken))
        , output(out)
        , trimmer(rate, maximumPause)
        , started(std::move(onStarted))
        , sampleRate(rate)
        , speaker(voiceSpeaker) {}

    std::stop_token stop;
    SpeechAudioOutput* output;
    // Lives for the whole reading rather than one piece, as does the aligner, so their state
    // carries over from piece to piece.
    SpeechSilenceTrimmer trimmer;
    // Null when no pitch shift is configured; samples then go to the output as trimmed.
    std::unique_ptr<SpeechPitchAligner> aligner;
    StartedOnce started;
    int sampleRate;
    int speaker;
    // Set by the first non-empty chunk, so the output's buffer length is chosen once per reading
    // and not again for each piece.
    bool bufferSet = false;
};

// Receives one piece's audio and hands it on to the output.
struct PieceSink {
    // Held by the caller around hand(), which does not take it itself.
    std::mutex lock;
    // Samples really enqueued, counted after trimming and pitch shifting, so the reported length
    // matches what is played and not what the voice produced.
    long long emitted = 0;
    // The first processing error; once set, hand() ignores further audio and generatePiece throws
    // it.
    std::optional<SpeechError> failure;

    void hand(Reading& reading, std::vector<float> samples) {
        if (failure || samples.empty()) return;
        if (reading.aligner) {
            // Errors are kept here instead of thrown, because this runs inside the voice's
            // callback; generatePiece rethrows after generate() has returned.
            try {
                samples = reading.aligner->push(samples);
            } catch (const SpeechError& error) {
                failure = error;
            } catch (...) {
                failure = SpeechError::synthesisFailed(QStringLiteral("Обработка звука прервалась."));
            }
            // The aligner may take samples in and give none back yet; such a push neither enqueues
            // anything nor counts as the start of playback.
            if (failure || samples.empty()) return;
        }
        emitted += (long long)samples.size();
        reading.output->enqueue(std::move(samples));
        // Comes after the enqueue, so the started callback is not called for a reading that has
        // produced no audio.
        reading.started.fire();
    }
};

struct PieceOutcome {
    long long emitted = 0;
    double generated = 0;
};

// Runs on the speech thread and blocks it until the piece is generated. Chunks pass through the
// trimmer, the aligner and the output as they arrive, so the output can play while the rest is
// being made.
PieceOutcome generatePiece(Reading& reading, SpeechVoice& voice, const QString& text) {
    PieceSink sink;
    const auto began = std::chrono::steady_clock::now();
    const double generated = voice.generate(text, reading.speaker, [&](const float* samples, int count) {
        // The time runs from the start of generation to the first chunk. If that chunk took 0.6 s
        // to make, 0.6 s of audio is held before playback.
        if (!reading.bufferSet && count > 0) {
            reading.bufferSet = true;
            const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
            reading.output->setBufferDuration(
                LocalSpeechSynthesizer::requiredBuffer(took, double(count) / reading.sampleRate));
        }
        const std::lock_guard guard(sink.lock);
        if (sink.failure) return false;
        sink.hand(reading, reading.trimmer.trim(std::vector<float>(samples, samples + count)));
        // False asks the voice to end early. The stop token is read after the chunk was handed on,
        // so a stop takes effect at a chunk's boundary.
        return !sink.failure && !reading.stop.stop_requested();
    });
    {
        const std::lock_guard guard(sink.lock);
        // The trimmer may still hold samples when the piece ends; taking them here keeps them in
        // this piece's count and ahead of the next piece's audio.
        sink.hand(reading, reading.trimmer.takeRemainder());
        if (sink.failure) throw *sink.failure;
    }
    return {sink.emitted, generated};
}

} // namespace

// One preparation, shared by every caller waiting for it. The error is written before the event is
// set, so a woken caller can read it at once.
struct LocalSpeechSynthesizer::Preparation {
    async::Event done;
    std::exception_ptr error;
};

// One reading. By the time the event is set, either the result or the error is filled in; a
// stopped reading carries ReadingCancelled as its error.
struct LocalSpeechSynthesizer::PlaybackRun {
    std::stop_source stop;
    async::Event done;
    std::optional<SpeechPlaybackResult> result;
    std::exception_ptr error;
};

// The download fraction, written by the delivery's callback and read by readiness(), possibly on
// different threads. It is held by shared_ptr so the callback can still write to it after the
// synthesizer is gone. An empty value means the progress is not known.
struct LocalSpeechSynthesizer::ProgressCell {
    std::mutex lock;
    std::optional<double> value;
    void set(std::optional<double> progress) {
        const std::lock_guard guard(lock);
        value = progress;
    }
    std::optional<double> get() {
        const std::lock_guard guard(lock);
        return value;
    }
};

// An empty loader selects the built-in engine; passing one replaces how the voice is made without
// touching the rest.
LocalSpeechSynthesizer::LocalSpeechSynthesizer(SpeechRuntimeConfiguration configuration, SpeechModelDelivery delivery,
                                               VoiceLoader loader, QObject* parent)
    : QObject(parent)
    , m_configuration(std::move(configuration))
    , m_downloadProgress(std::make_shared<ProgressCell>())
    , m_delivery(std::move(delivery))
    , m_loader(loader ? std::move(loader)
                      : VoiceLoader([](const PiperVoiceConfig& config) -> std::unique_ptr<SpeechVoice> {
                            return PiperVoiceEngine::load(config);
                        }))
    , m_output(std::make_unique<SpeechAudioOutput>())
    , m_thread(std::make_unique<async::SerialQueue>(QStringLiteral("speech"))) {}

LocalSpeechSynthesizer::~LocalSpeechSynthesizer() {
    // Requested before the output is stopped, so a chunk in the making ends its generation when it
    // next reads the token.
    if (m_playback) m_playback->stop.request_stop();
    m_output->stop();
}

QString LocalSpeechSynthesizer::modelDirectory() const {
    return TTSMirror::repositoryFolder(m_configuration);
}

// The order of the tests decides what is shown: work under way hides an earlier failure, and a
// failure hides files that are on disk. The disk is looked at only when no flag, failure or loaded
// voice answers first.
SpeechRuntimeReadiness LocalSpeechSynthesizer::readiness() const {
    SpeechRuntimeState state;
    if (m_isDownloading)
        state.value = SpeechRuntimeState::Downloading{m_downloadProgress->get()};
    else if (m_isLoading)
        state.value = SpeechRuntimeState::Loading{};
    else if (m_activeFailure)
        state.value = SpeechRuntimeState::Failed{*m_activeFailure};
    else if (m_kit)
        state.value = SpeechRuntimeState::Ready{};
    else if (TTSMirror::isOnDisk(m_configuration))
        state.value = SpeechRuntimeState::Downloaded{};
    else
        state.value = SpeechRuntimeState::ModelMissing{modelDirectory()};
    return {m_configuration, state};
}

// Returns at once when the voice is loaded. A caller that joins a running preparation shares its
// outcome, but progress and notices go only to the callbacks of the caller that started it.
QCoro::Task<> LocalSpeechSynthesizer::prepare(Progress onProgress, NoticeHandler onNotice) {
    if (m_kit) co_return;
    std::shared_ptr<Preparation> flight = m_preparation;
    if (!flight) {
        // A new attempt clears the old failure, so readiness() stops reporting it.
        m_activeFailure.reset();
        flight = std::make_shared<Preparation>();
        // Must be stored before the coroutine starts: runPreparation clears it on finishing, and a
        // later assignment could leave a finished flight in place.
        m_preparation = flight;
        async::detach(runPreparation(flight, std::move(onProgress), std::move(onNotice)),
                      QStringLiteral("озвучка: подготовка голоса"), this);
    }
    // The local shared_ptr keeps the event and the error alive after m_preparation has been reset.
    async::Event& done = flight->done;
    co_await done;
    if (flight->error) std::rethrow_exception(flight->error);
}

QCoro::Task<> LocalSpeechSynthesizer::runPreparation(std::shared_ptr<Preparation> flight, Progress onProgress,
                                                     NoticeHandler onNotice) {
    QPointer<LocalSpeechSynthesizer> self(this);
    try {
        auto loading = loadVoice(std::move(onProgress), std::move(onNotice));
        std::shared_ptr<SpeechVoice> voice = co_await std::move(loading);
        if (self) m_kit = std::move(voice);
    } catch (...) {
        flight->error = std::current_exception();
    }
    // Cleared before the event is set, so a woken caller that tries again after a failure starts a
    // new flight instead of joining the finished one.
    if (self && m_preparation == flight) m_preparation.reset();
    flight->done.set();
}

// Delivers the files if they are missing, then loads them on the speech thread. Each stage raises
// its own flag for readiness() and lowers it on success and failure alike, before any error is
// passed on.
QCoro::Task<std::shared_ptr<SpeechVoice>> LocalSpeechSynthesizer::loadVoice(Progress onProgress,
                                                                            NoticeHandler onNotice) {
    QPointer<LocalSpeechSynthesizer> self(this);
    if (!TTSMirror::isOnDisk(m_configuration)) {
        m_isDownloading = true;
        m_downloadProgress->set(std::nullopt);
        if (onProgress) onProgress(std::nullopt);
        std::exception_ptr failure;
        try {
            auto delivering = deliver(onProgress, onNotice);
            co_await std::move(delivering);
        } catch (...) {
            // Kept rather than rethrown here, so the flag and the progress are reset first.
            failure = std::current_exception();
        }
        // No member may be touched past this point if the synthesizer was destroyed during the
        // wait.
        if (!self) throw SpeechError::preparationFailed(reasonOf(Kind::other));
        m_isDownloading = false;
        m_downloadProgress->set(std::nullopt);
        if (failure) std::rethrow_exception(failure);
    }
    // Asked again even after a delivery that reported success, since loading needs the complete
    // set of files.
    if (!TTSMirror::isOnDisk(m_configuration)) {
        tell(onNotice, {SpeechPreparationNotice::PreparationFailed{
                           Kind::modelFiles, QStringLiteral("после установки на диске нет всех файлов раскладки зеркала")}});
        m_activeFailure = SpeechError::preparationFailed(reasonOf(Kind::modelFiles));
        throw *m_activeFailure;
    }
    m_isLoading = true;
    std::shared_ptr<SpeechVoice> voice;
    std::exception_ptr failure;
    try {
        // The loader and the configuration are copied into the job, so the speech thread does not
        // reach into the synthesizer's members.
        auto loading = async::offThread(*m_thread->thread(),
                                        [loader = m_loader, config = TTSMirror::libraryConfig(modelDirectory())] {
                                            // Shared ownership lets a running reading hold the
                                            // voice alongside m_kit.
                                            return std::shared_ptr<SpeechVoice>(loader(config));
                                        });
        voice = co_await std::move(loading);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) throw SpeechError::preparationFailed(reasonOf(Kind::other));
    m_isLoading = false;
    if (failure) {
        // The notice gets the technical detail, while the stored and thrown error gets only the
        // short text for that kind.
        const Kind kind = loadFailureKind(failure);
        tell(onNotice, {SpeechPreparationNotice::PreparationFailed{kind, journalDetail(failure)}});
        m_activeFailure = SpeechError::preparationFailed(reasonOf(kind));
        throw *m_activeFailure;
    }
    co_return voice;
}

// Wraps the mirror download: success sends a notice, and failure sends a notice with the trace,
// records the failure for readiness() and throws it in user wording.
QCoro::Task<> LocalSpeechSynthesizer::deliver(Progress onProgress, NoticeHandler onNotice) {
    QPointer<LocalSpeechSynthesizer> self(this);
    // Any thread: the caller hears at once, the readiness through a cell it reads.
    SpeechModelDelivery::Progress progress = [onProgress, cell = m_downloadProgress](std::optional<double> fraction) {
        if (onProgress) onProgress(fraction);
        cell->set(fraction);
    };
    std::exception_ptr failure;
    try {
        auto delivering =
            m_delivery.fromMirror(modelDirectory(), TTSMirror::downloadBase(m_configuration), std::move(progress));
        co_await std::move(delivering);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        tell(onNotice, {SpeechPreparationNotice::InstalledFromMirror{}});
        co_return;
    }
    tell(onNotice, {SpeechPreparationNotice::PreparationFailed{Kind::download, journalDetail(failure)}});
    const SpeechError error = SpeechError::preparationFailed(deliveryReason(failure));
    if (self) m_activeFailure = error;
    throw error;
}

// The text and the voice are checked before anything is stopped, so a call with blank text or no
// loaded voice leaves the current reading playing.
QCoro::Task<SpeechPlaybackResult> LocalSpeechSynthesizer::play(QString text, std::function<void()> onPlaybackStarted) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) throw SpeechError::nothingToSpeak();
    if (!m_kit) throw SpeechError::modelMissing(modelDirectory());
    const QStringList pieces = SpeechTextSplitter::pieces(trimmed, m_configuration.pieceBudget);
    if (pieces.isEmpty()) throw SpeechError::nothingToSpeak();
    QPointer<LocalSpeechSynthesizer> self(this);
    auto stopping = stop();
    // All readings share one output, so the previous one has to end before this one begins.
    co_await std::move(stopping);
    if (!self) co_return SpeechPlaybackResult{0, 0, true};
    auto run = std::make_shared<PlaybackRun>();
    m_playback = run;
    async::detach(runPlayback(run, pieces, m_kit, std::move(onPlaybackStarted)),
                  QStringLiteral("озвучка: чтение"), this);
    async::Event& done = run->done;
    co_await done;
    const std::exception_ptr failure = run->error;
    // With no error the run has a result, which is returned below; ReadingCancelled also ends here
    // as a normal, cancelled return. Any other error goes on to the failure path.
    bool cancelled = !failure;
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const ReadingCancelled&) {
            cancelled = true;
        } catch (...) {
        }
    }
    if (cancelled || run->result) {
        // Compared first, because a newer reading may have taken the slot during the wait and must
        // not be dropped.
        if (self && m_playback == run) m_playback.reset();
        if (run->result) co_return *run->result;
        co_return SpeechPlaybackResult{0, 0, true};
    }
    // A failed reading may have left audio queued, so the output is stopped and the slot cleared
    // before the caller sees the error.
    if (self) {
        auto stoppingAfter = stop();
        co_await std::move(stoppingAfter);
    }
    try {
        std::rethrow_exception(failure);
    } catch (const SpeechError&) {
        throw;
    } catch (...) {
        // Keeps the promise that callers get only SpeechError: anything else is wrapped with its
        // description.
        throw SpeechError::synthesisFailed(plainDescription(failure));
    }
}

QCoro::Task<> LocalSpeechSynthesizer::runPlayback(std::shared_ptr<PlaybackRun> run, QStringList pieces,
                                                  std::shared_ptr<SpeechVoice> voice,
                                                  std::function<void()> onPlaybackStarted) {
    try {
        auto streaming = stream(run, std::move(pieces), std::move(voice), std::move(onPlaybackStarted));
        run->result = co_await std::move(streaming);
    } catch (...) {
        run->error = std::current_exception();
    }
    // Reached on success and on error alike; play() and stop() both wait for it and would hang
    // otherwise.
    run->done.set();
}

QCoro::Task<SpeechPlaybackResult> LocalSpeechSynthesizer::stream(std::shared_ptr<PlaybackRun> run, QStringList pieces,
                                                                 std::shared_ptr<SpeechVoice> voice,
                                                                 std::function<void()> onPlaybackStarted) {
    QPointer<LocalSpeechSynthesizer> self(this);
    const int sampleRate = voice->sampleRate();
    auto beginning = m_output->begin(sampleRate);
    const bool begun = co_await std::move(beginning);
    // Tested before the output's answer, so a stop during start-up counts as a cancellation and
    // not as a playback failure.
    if (!self || run->stop.stop_requested()) throw ReadingCancelled{};
    if (!begun) throw SpeechError::synthesisFailed(QStringLiteral("Не удалось включить воспроизведение."));
    // Shared with the jobs on the speech thread, which keep it alive even if this coroutine goes
    // away first.
    auto reading = std::make_shared<Reading>(run->stop.get_token(), m_output.get(), sampleRate,
                                             m_configuration.maximumPauseSeconds,
                                             TTSMirror::libraryConfig(modelDirectory()).speaker,
                                             std::move(onPlaybackStarted));
    if (m_configuration.pitchShiftCents != 0)
        reading->aligner = std::make_unique<SpeechPitchAligner>(sampleRate, float(m_configuration.pitchShiftCents));
    QThread& thread = *m_thread->thread();
    long long frames = 0;
    double generated = 0;
    for (const QString& piece : pieces) {
        if (!self || run->stop.stop_requested()) throw ReadingCancelled{};
        // The next piece is not queued until this one is done, which keeps the audio in order and
        // gives a stop a chance between pieces.
        auto generating = async::offThread(thread, [reading, voice, piece] { return generatePiece(*reading, *voice, piece); });
        const PieceOutcome outcome = co_await std::move(generating);
        frames += outcome.emitted;
        generated += outcome.generated;
    }
    // A stop during the last piece leaves the loop without another test, so it is caught here.
    if (!self || run->stop.stop_requested()) throw ReadingCancelled{};
    if (reading->aligner) {
        // The aligner still holds the end of the sound. It is flushed on the thread that fed it,
        // after the last piece, and the tail is added to the frame count.
        auto flushing = async::offThread(thread, [reading] {
            std::vector<float> tail = reading->aligner->flush();
            const auto count = (long long)tail.size();
            reading->output->enqueue(std::move(tail));
            reading->aligner->shutdown();
            return count;
        });
        frames += co_await std::move(flushing);
    }
    if (!self) throw ReadingCancelled{};
    auto finishing = m_output->finish();
    const SpeechAudioOutput::Ending ending = co_await std::move(finishing);
    // A stop while the queued audio is playing out is a cancellation too, whatever ending the
    // output reports.
    if (ending == SpeechAudioOutput::Ending::stopped || run->stop.stop_requested()) throw ReadingCancelled{};
    if (ending == SpeechAudioOutput::Ending::failed)
        throw SpeechError::synthesisFailed(QStringLiteral("Не удалось включить воспроизведение."));
    // Length of the emitted audio: 66150 frames at 22050 Hz give 3 s.
    co_return SpeechPlaybackResult{double(frames) / sampleRate, generated, false};
}

// Returns after the reading has really ended, not just been asked to. With nothing playing it does
// nothing.
QCoro::Task<> LocalSpeechSynthesizer::stop() {
    std::shared_ptr<PlaybackRun> run = m_playback;
    if (!run) co_return;
    QPointer<LocalSpeechSynthesizer> self(this);
    run->stop.request_stop();
    m_output->stop();
    async::Event& done = run->done;
    co_await done;
    if (!self) co_return;
    // A chunk in the making may still have been enqueued after the first stop, so the output is
    // stopped again now that the run no longer feeds it.
    m_output->stop();
    if (m_playback == run) m_playback.reset();
}

QString LocalSpeechSynthesizer::journalDetail(std::exception_ptr error) {
    QString text;
    try {
        std::rethrow_exception(error);
    } catch (const TTSMirror::MirrorError& mirrorError) {
        text = mirrorError.traceDescription();
    } catch (...) {
        text = plainDescription(error);
    }
    const QString home = storage::Xdg::home();
    // Both guards matter: replacing an empty string would insert "~" between characters, and with
    // "/" as home the path "/a/b" would become "~a~b".
    if (!home.isEmpty() && home != QLatin1String("/")) text.replace(home, QStringLiteral("~"));
    return text;
}

// Sorts a loading error by what the user can be told: missing or invalid files, a model that would
// not load, or anything else.
SpeechPreparationNotice::PreparationFailureKind LocalSpeechSynthesizer::loadFailureKind(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const SpeechEngineError& engine) {
        switch (engine.kind()) {
        case SpeechEngineError::Kind::modelNotFound:
        case SpeechEngineError::Kind::invalidConfiguration: return Kind::modelFiles;
        case SpeechEngineError::Kind::modelLoadingFailed: return Kind::modelLoad;
        default: return Kind::other;
        }
    } catch (...) {
        return Kind::other;
    }
}

double LocalSpeechSynthesizer::requiredBuffer(double generationSeconds, double audioSeconds) {
    // Holding what the first chunk took to make covers the next chunk of that length at that speed.
    if (!(audioSeconds > 0) || !std::isfinite(generationSeconds)) return 3.0;
    // 0.02 s becomes 0.1, 0.8 s stays 0.8 and 7 s becomes 3. The audio's length does not scale the
    // result; it only has to be positive, otherwise the longest buffer is used.
    return std::clamp(generationSeconds, 0.1, 3.0);
}

} // namespace sorvel::speech

/*
 * Reads texts aloud through a local speech synthesizer and keeps what views show of it: source,
 * times, failure and the state of the voice model. read() sets that state and starts readTask(),
 * which stops the earlier sound, prepares the voice if it isn't ready, and plays. Both read() and
 * stop() raise m_generation; a reading that finds another number after a wait gives up before it
 * plays or reports. Start and progress callbacks are queued to the main thread, and the setters
 * signal only real changes.
 */
#include "SorvelProto/Playback/Speech.h"

#include "SorvelProto/Journal/Trace.h"
#include "SorvelProto/Playback/Sound.h"
#include "SorvelProto/Services/BackendDiagnostics.h"
#include "SorvelProto/Services/TransientNotice.h"
#include "SorvelSpeech/SpeechError.h"
#include "SorvelSpeech/TTSMirror.h"
#include "SorvelStorage/Async/Detach.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>

namespace sorvel::proto {

using speech::SpeechPreparationNotice;
using speech::SpeechRuntimeState;

namespace {

// Counts characters as a reader sees them, not UTF-16 units: a letter followed by a combining
// accent counts once.
int speechGraphemes(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1) ++count;
    return count;
}

// The percent of a progress, cut to a whole number; a value that is not a finite number counts as
// no progress at all.
std::optional<int> speechPercent(const std::optional<double>& progress) {
    // NaN has to be caught here, because clamp lets it through and converting it to int is
    // undefined.
    if (!progress || !std::isfinite(*progress)) return std::nullopt;
    // 0.456 gives 45, and 1.3 is clamped to give 100.
    return static_cast<int>(std::clamp(*progress, 0.0, 1.0) * 100.0);
}

// Runs work on the main thread, later, unless the state has died meanwhile.
void postToSpeech(QPointer<Speech> speech, std::function<void(Speech&)> work) {
    // The application is the context object, so the Speech isn't touched until the queued work
    // runs and finds it alive.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [speech, work = std::move(work)] {
            if (speech) work(*speech);
        },
        Qt::QueuedConnection);
}

// Rethrows the stored exception to learn its type. Anything but a SorvelError gives an empty text,
// for which the callers put in a general message.
QString speechUserText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const SorvelError& e) {
        return e.userText();
    } catch (...) {
        return {};
    }
}

} // namespace

speech::SpeechRuntimeConfiguration Speech::applicationConfiguration() {
    speech::SpeechRuntimeConfiguration configuration;
    configuration.voice = QStringLiteral("aiden");
    configuration.language = QStringLiteral("russian");
    configuration.modelRepo = QStringLiteral("csukuangfj/vits-piper-ru_RU-ruslan-medium");
    configuration.downloadBase = std::nullopt;
    configuration.pieceBudget = 150;
    // In hundredths of a semitone, so this asks for a voice four semitones lower.
    configuration.pitchShiftCents = -400.0;
    configuration.maximumPauseSeconds = 0.6;
    return configuration;
}

Speech& Speech::shared() {
    static Speech* const instance = [] {
        // The same configuration goes to the adoption and to the synthesizer, and adoption comes
        // first, so the synthesizer is made with the moved voice already in place.
        const speech::SpeechRuntimeConfiguration configuration = applicationConfiguration();
        // Earlier builds downloaded the voice into the documents folder.
        if (speech::TTSMirror::adoptEarlierInstall(configuration))
            Trace::write(Trace::Kind::state, QStringLiteral("озвучка: голос перенесён из документов в папку данных"));
        return new Speech(std::make_unique<speech::LocalSpeechSynthesizer>(configuration));
    }();
    return *instance;
}

Speech::Speech(std::unique_ptr<speech::LocalSpeechSynthesizer> synthesizer, QObject* parent)
    : QObject(parent)
    , m_synthesizer(std::move(synthesizer)) {
    m_ticker.setInterval(200);
    m_ticker.setTimerType(Qt::PreciseTimer);
    connect(&m_ticker, &QTimer::timeout, this, [this] {
        // The ticker stops itself when no start time is set.
        if (!m_startedAt) {
            m_ticker.stop();
            return;
        }
        // Elapsed time is read from a running clock rather than added up per tick, so late or
        // missed ticks don't make it drift.
        setElapsed(static_cast<double>(m_startedAt->nsecsElapsed()) / 1e9);
    });
}

Speech::~Speech() = default;

void Speech::read(Source source, const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return;
    // Clearing the source first means sourceChanged is emitted even when the same source is read
    // again.
    resetPlayback();
    m_stoppedByPerson = false;
    const int generation = ++m_generation;
    setSource(source);
    setFailure(std::nullopt);
    setSpeaking(true);
    setWarmingUp(true);
    setElapsed(0);
    m_estimate = estimateFor(trimmed);
    // The estimate was assigned without a setter, so this signal announces it.
    Q_EMIT readingChanged();
    Sound::tab.tap();
    // Comes last because a QCoro task runs at once up to its first suspension, and the state set
    // above must already hold by then.
    async::detach(readTask(trimmed, generation), QStringLiteral("озвучка: чтение"), this);
}

void Speech::read(const QString& source, const QString& text) {
    // An unknown source name is ignored.
    if (const auto known = sourceFromName(source)) read(*known, text);
}

// Text is taken by value, since the caller's string may be gone when the coroutine resumes. After
// each wait the QPointer is checked before any member is used: the object may have been deleted
// meanwhile, and the synthesizer with it.
QCoro::Task<> Speech::readTask(QString text, int generation) {
    QPointer<Speech> self(this);
    auto* synthesizer = m_synthesizer.get();
    std::exception_ptr failure;
    try {
        auto stopping = synthesizer->stop();
        co_await std::move(stopping);
        if (!self) co_return;
        setRuntime(synthesizer->readiness().state);
        if (!m_runtime.isReady()) {
            std::exception_ptr preparation;
            try {
                auto preparing = synthesizer->prepare(progressHandler(), noticeHandler());
                co_await std::move(preparing);
            } catch (...) {
                // Kept until self has been checked, because the state is read from the synthesizer
                // before the error goes on to the outer handler.
                preparation = std::current_exception();
            }
            if (!self) co_return;
            if (preparation) {
                setRuntime(synthesizer->readiness().state);
                std::rethrow_exception(preparation);
            }
        }
        setRuntime(synthesizer->readiness().state);
        // A reading replaced or stopped while the voice was prepared plays nothing.
        if (generation != m_generation) co_return;
        // The callback only posts, so beginPlayback() runs on the main thread; until then the
        // reading counts as warming up.
        auto playing = synthesizer->play(text, [self] {
            postToSpeech(self, [](Speech& speech) { speech.beginPlayback(); });
        });
        const auto result = co_await std::move(playing);
        if (!self || generation != m_generation) co_return;
        // Finishing without sound is a failure unless it was stopped. This has to be tested before
        // stop(), which sets m_stoppedByPerson itself.
        if (result.spoken == 0 && !m_stoppedByPerson)
            report(result.wasCancelled ? QStringLiteral("чтение оборвалось, не начавшись")
                                       : QStringLiteral("синтез не дал звука"));
        stop();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // The error of a replaced or stopped reading is dropped, so it can't show up over the newer
    // state.
    if (!self || generation != m_generation) co_return;
    const QString description = speechUserText(failure);
    report(description.isEmpty() ? QStringLiteral("Прочитать не удалось") : description);
    // stop() leaves m_failure alone, so the message just reported stays visible.
    stop();
}

// Also the normal end of a reading, called from readTask(). Raising the generation makes a reading
// still waiting give up, and the views are reset at once, without waiting for the synthesizer.
void Speech::stop() {
    m_stoppedByPerson = true;
    const int generation = ++m_generation;
    resetPlayback();
    async::detach(stopTask(generation), QStringLiteral("озвучка: остановка"), this);
}

QCoro::Task<> Speech::stopTask(int generation) {
    // A stop overtaken by a newer reading does nothing, since that reading stops the synthesizer
    // itself first.
    if (generation != m_generation) co_return;
    auto stopping = m_synthesizer->stop();
    co_await std::move(stopping);
}

// Can only stop: starting needs a source and a text, which read() takes.
void Speech::toggle() {
    if (m_speaking) stop();
}

void Speech::refresh() {
    QPointer<Speech> self(this);
    // Queued, so runtimeChanged is not emitted inside the caller's own call.
    postToSpeech(self, [](Speech& speech) { speech.setRuntime(speech.m_synthesizer->readiness().state); });
}

void Speech::downloadModel() {
    setFailure(std::nullopt);
    async::detach(prepareTask(), QStringLiteral("озвучка: подготовка модели"), this);
}

// Prepares the voice without reading anything; after a download the person has to press again to
// hear the text. A failure is shown through m_failure, without the notice that report() gives.
QCoro::Task<> Speech::prepareTask() {
    QPointer<Speech> self(this);
    auto* synthesizer = m_synthesizer.get();
    std::exception_ptr failure;
    try {
        auto preparing = synthesizer->prepare(progressHandler(), noticeHandler());
        co_await std::move(preparing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (!failure) {
        setRuntime(synthesizer->readiness().state);
        Sound::ready.play();
        co_return;
    }
    const QString description = speechUserText(failure);
    setFailure(description.isEmpty() ? QStringLiteral("Модель не скачалась") : description);
    setRuntime(synthesizer->readiness().state);
}

void Speech::press(const QString& source, const QString& text) {
    // Tests that a progress exists, not its value, so presses are ignored at 0 percent too.
    if (modelProgress()) return;
    if (ready())
        read(source, text);
    else
        downloadModel();
}

// Leaves the failure, the estimate and the generation as they are; the callers deal with those
// they need to change.
void Speech::resetPlayback() {
    m_ticker.stop();
    m_startedAt.reset();
    setSource(std::nullopt);
    setSpeaking(false);
    setWarmingUp(false);
    setElapsed(0);
}

void Speech::beginPlayback() {
    // A start queued before a stop can arrive after it, and must not set the ticker going again.
    if (!m_speaking) return;
    setWarmingUp(false);
    m_startedAt.emplace();
    m_startedAt->start();
    m_ticker.start();
    Q_EMIT readingChanged();
}

void Speech::report(const QString& message) {
    setFailure(message);
    TransientNotice::show(QStringLiteral("Прочитать не удалось: ") + message);
    Trace::write(Trace::Kind::failure, QStringLiteral("озвучка: ") + message);
    Backend::diagnostics().warning(QStringLiteral("speech.playback_silent"),
                                   QStringLiteral("Speech playback finished without audio."),
                                   {{QStringLiteral("reason"), message}});
}

speech::LocalSpeechSynthesizer::Progress Speech::progressHandler() {
    // Holds a QPointer instead of this, because the synthesizer may call it when the object is
    // gone.
    return [self = QPointer<Speech>(this)](std::optional<double> progress) {
        postToSpeech(self, [progress](Speech& speech) {
            speech.setRuntime(SpeechRuntimeState{SpeechRuntimeState::Downloading{progress}});
        });
    };
}

speech::LocalSpeechSynthesizer::NoticeHandler Speech::noticeHandler() {
    return [](const SpeechPreparationNotice& notice) {
        // The notice is copied, as the reference may not outlive the call. No Speech is captured,
        // so it is logged even if the object has died.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [notice] { traceNotice(notice); },
                                  Qt::QueuedConnection);
    };
}

void Speech::traceNotice(const SpeechPreparationNotice& notice) {
    if (const auto* failed = std::get_if<SpeechPreparationNotice::PreparationFailed>(&notice.value)) {
        const QString kind = speech::rawValue(failed->kind);
        Trace::write(Trace::Kind::failure,
                     QStringLiteral("озвучка: модель не подготовлена (%1): %2").arg(kind, failed->detail));
        Backend::diagnostics().warning(QStringLiteral("speech.preparation_failed"),
                                       QStringLiteral("Speech model preparation failed."),
                                       {{QStringLiteral("error_kind"), kind}});
        return;
    }
    Trace::write(Trace::Kind::state, QStringLiteral("озвучка: модель приехала с нашего зеркала"));
}

// The equality test keeps repeated progress reports with the same value from redrawing the views.
void Speech::setRuntime(SpeechRuntimeState state) {
    if (m_runtime == state) return;
    m_runtime = std::move(state);
    Q_EMIT runtimeChanged();
}

void Speech::setSource(std::optional<Source> source) {
    if (m_source == source) return;
    m_source = source;
    Q_EMIT sourceChanged();
    Q_EMIT readingChanged();
}

void Speech::setSpeaking(bool on) {
    if (m_speaking == on) return;
    m_speaking = on;
    Q_EMIT speakingChanged();
}

void Speech::setWarmingUp(bool on) {
    if (m_warmingUp == on) return;
    m_warmingUp = on;
    Q_EMIT warmingUpChanged();
    Q_EMIT readingChanged();
}

void Speech::setFailure(std::optional<QString> failure) {
    if (m_failure == failure) return;
    m_failure = std::move(failure);
    Q_EMIT failureChanged();
}

void Speech::setElapsed(double seconds) {
    if (m_elapsed == seconds) return;
    m_elapsed = seconds;
    Q_EMIT elapsedChanged();
    Q_EMIT readingChanged();
}

QVariant Speech::modelProgressValue() const {
    const auto progress = modelProgress();
    // An empty QVariant reaches QML as undefined, which tells no preparation apart from one at 0.
    return progress ? QVariant(*progress) : QVariant();
}

QString Speech::sourceName() const {
    if (!m_source) return {};
    switch (*m_source) {
    case Source::transcript: return QStringLiteral("transcript");
    case Source::summary: return QStringLiteral("summary");
    case Source::note: return QStringLiteral("note");
    case Source::answer: return QStringLiteral("answer");
    }
    return {};
}

// The inverse of sourceName(); a new source needs its name in both.
std::optional<Speech::Source> Speech::sourceFromName(const QString& name) {
    if (name == QLatin1String("transcript")) return Source::transcript;
    if (name == QLatin1String("summary")) return Source::summary;
    if (name == QLatin1String("note")) return Source::note;
    if (name == QLatin1String("answer")) return Source::answer;
    return std::nullopt;
}

double Speech::fraction() const {
    if (m_estimate <= 0) return 0;
    // The estimate is rough, so a reading may run past it: 12 seconds of an estimated 10 still
    // give 1.
    return std::min(m_elapsed / m_estimate, 1.0);
}

QString Speech::elapsedText() const {
    if (!m_source) return QStringLiteral("00:00");
    // The source is already set while the voice is prepared, so this word stands in for a clock
    // that hasn't started.
    if (m_warmingUp) return QStringLiteral("готовлю");
    return clock(m_elapsed);
}

QString Speech::estimateText() const {
    if (m_estimate > 0) return QStringLiteral("≈ ") + clock(m_estimate);
    return QStringLiteral("—");
}

QString Speech::clock(double seconds) {
    // Rounds to the nearest second, and minutes are not folded into hours: 59.6 gives "01:00" and
    // 3725 gives "62:05".
    const long long whole = std::llround(seconds);
    return QString::asprintf("%02lld:%02lld", whole / 60, whole % 60);
}

double Speech::estimateFor(const QString& text) {
    // Assumes 14 characters a second and at least 2 seconds: 140 characters give 10, while 7 would
    // give 0.5 and are raised to 2.
    return std::max(static_cast<double>(speechGraphemes(text)) / 14.0, 2.0);
}

QString Speech::statusText(const SpeechRuntimeState& state) {
    // Each kind of state is matched by its type, so a new kind needs a branch of its own here.
    return std::visit(
        [](const auto& value) -> QString {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, SpeechRuntimeState::ModelMissing>) return QStringLiteral("Не скачан");
            if constexpr (std::is_same_v<T, SpeechRuntimeState::Downloading>) {
                const auto share = speechPercent(value.progress);
                return share ? QStringLiteral("Качается %1%").arg(*share) : QStringLiteral("Качается");
            }
            if constexpr (std::is_same_v<T, SpeechRuntimeState::Loading>) {
                const auto share = speechPercent(value.progress);
                return share ? QStringLiteral("Грузится %1%").arg(*share) : QStringLiteral("Грузится");
            }
            if constexpr (std::is_same_v<T, SpeechRuntimeState::Failed>) return QStringLiteral("Ошибка");
            if constexpr (std::is_same_v<T, SpeechRuntimeState::Downloaded>)
                return QStringLiteral("Скачан, не загружен");
            if constexpr (std::is_same_v<T, SpeechRuntimeState::Ready>) return QStringLiteral("Готов");
        },
        state.value);
}

std::optional<int> Speech::modelProgress(const SpeechRuntimeState& state) {
    const auto preparation = state.preparation();
    if (!preparation) return std::nullopt;
    // A preparation whose share is unknown counts as 0, not as none, so the button still shows it
    // and press() stays blocked.
    return speechPercent(*preparation).value_or(0);
}

QString Speech::buttonTitle(const SpeechRuntimeState& state) {
    // Progress is asked first, so a voice being prepared shows its percent whatever isReady()
    // says.
    if (const auto progress = modelProgress(state)) return QStringLiteral("Готовлю голос, %1%").arg(*progress);
    return state.isReady() ? QStringLiteral("Прочитать") : QStringLiteral("Скачать голос");
}

QString Speech::buttonTip(const SpeechRuntimeState& state) {
    if (state.isReady() && !modelProgress(state)) return QStringLiteral("Прочитать вслух на этом компьютере");
    return QStringLiteral("Голос скачивается один раз, около %1 мегабайт").arg(speech::TTSMirror::voiceMegabytes);
}

} // namespace sorvel::proto

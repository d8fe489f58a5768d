/*
 * Gets the meeting and dictation models ready in the background and describes their state to QML.
 * ModelWarmup reaches the runtimes only through the functions in Parts, which shared() binds to
 * the application's singletons. begin() runs once: it starts whatever is not ready and detaches
 * two polling coroutines, one waiting for a download to show, the other for both models to be
 * ready. They share m_told, so the ready notice is posted only to a user who was told of the
 * download. ModelPreparationPresentation turns a runtime state into texts and flags for a row.
 */
#include "SorvelProto/Dictation/ModelWarmup.h"

#include "SorvelProto/Journal/Trace.h"
#include "SorvelProto/Notices/NoticeCenter.h"
#include "SorvelProto/Transcription/BatchTranscriptionRuntime.h"
#include "SorvelStorage/Async/Detach.h"

#include <QPointer>
#include <cmath>

namespace sorvel::proto {
namespace {

using WarmupMeeting = BatchTranscriptionRuntimeState;
using WarmupPreparing = BatchTranscriptionPreparationPhase;

// 20 rounds of 500 ms give a download about ten seconds to show itself; one that begins later is
// not announced.
constexpr int noticePollRounds = 20;
constexpr auto noticePollInterval = std::chrono::milliseconds(500);
// 3600 rounds of one second: readiness is watched for about an hour.
constexpr int readinessRounds = 3600;
constexpr auto readinessInterval = std::chrono::seconds(1);

} // namespace

// Missing, NaN and infinite progress all become none, so no percentage is shown; finite values are
// held to 0 to 1, so 1.2 gives 1.
std::optional<double> ModelPreparationPresentation::clamped(std::optional<double> progress) {
    if (!progress || !std::isfinite(*progress)) return std::nullopt;
    return std::max(0.0, std::min(1.0, *progress));
}

QString ModelPreparationPresentation::percentText(double progress) {
    // A download that has just begun shows "<1%" and not "0%": 0.004 would truncate to 0.
    if (progress > 0 && progress < 0.01) return QStringLiteral("<1%");
    // Truncated, not rounded, so 0.999 reads "99%" and "100%" waits for full progress. The
    // argument must be finite for the cast, which clamped ensures for the rows.
    return QString::number(qint64(std::trunc(progress * 100))) + QLatin1Char('%');
}

ModelPreparationPresentation ModelPreparationPresentation::meeting(const WarmupMeeting& state, bool cold,
                                                                   const std::optional<QString>& preparationText) {
    // The runtime's own text wins when it has one; an absent or empty text takes the fallback.
    const auto text = [&](const char* fallback) {
        return preparationText && !preparationText->isEmpty() ? *preparationText : QString::fromUtf8(fallback);
    };
    ModelPreparationPresentation p;
    switch (state.kind) {
    case WarmupMeeting::Case::preparing:
        p.busy = true;
        switch (state.phase.kind) {
        case WarmupPreparing::Case::provisioning:
            p.title = QStringLiteral("Скачивание модели");
            p.detail = QStringLiteral("Запись доступна. Расшифровка после подготовки.");
            p.explanation = text("Скачиваю и проверяю файлы модели встреч. Запись доступна. Расшифровка после подготовки.");
            // Only this phase sets progress; the later ones leave the row without a percentage.
            p.progress = clamped(state.phase.progress);
            break;
        case WarmupPreparing::Case::launched:
            p.title = QStringLiteral("Запуск распознавания");
            p.detail = QStringLiteral("Записывать можно уже сейчас.");
            p.explanation = text("Запускаю локальное распознавание встреч.");
            break;
        case WarmupPreparing::Case::runtimePreparing:
            // The cold flag changes title and detail only: a cold start warns that it takes
            // longer, a warm one says nothing is downloaded.
            p.title = cold ? QStringLiteral("Подготовка под этот компьютер") : QStringLiteral("Загрузка в память");
            p.detail = cold ? QStringLiteral("Первый запуск дольше. Запись доступна.")
                            : QStringLiteral("Без скачивания. Записывать можно.");
            p.explanation =
                text("Подготавливаю локальное распознавание. Запись доступна. Расшифровка после подготовки.");
            break;
        }
        break;
    case WarmupMeeting::Case::idle:
        p.title = QStringLiteral("Ожидаю подготовки");
        p.detail = QStringLiteral("Запись доступна. Подготовка начнётся автоматически.");
        p.explanation = QStringLiteral(
            "Модель встреч подготавливается при запуске SORVEL. Записывать и работать с заметками можно уже сейчас.");
        break;
    case WarmupMeeting::Case::ready:
        p.title = QStringLiteral("Модель готова");
        p.explanation = QStringLiteral("Модель встреч готова. Запись и расшифровка работают на этом компьютере.");
        p.ready = true;
        break;
    case WarmupMeeting::Case::failed: {
        // A failure may come without a description. The detail is then an empty string, while the
        // explanation falls back to a general text.
        const QString description = state.failure ? state.failure->userText() : QString();
        p.title = QStringLiteral("Расшифровка недоступна");
        p.detail = description;
        p.explanation = description.isEmpty() ? QStringLiteral("Модель встреч не подготовилась. Попробуй ещё раз.")
                                              : description;
        p.canRetry = true;
        break;
    }
    }
    return p;
}

// Gives no row when the dictation model is ready or its state is unknown, so unlike the meeting
// model it appears only while it works or has failed.
std::optional<ModelPreparationPresentation> ModelPreparationPresentation::dictation(const ParakeetState::Phase& phase) {
    using K = ParakeetState::Phase::Kind;
    ModelPreparationPresentation p;
    switch (phase.kind) {
    case K::downloading:
        p.title = QStringLiteral("Диктовка: скачивание");
        p.explanation = QStringLiteral("Модель диктовки скачивается отдельно от модели встреч.");
        p.progress = clamped(phase.progress);
        p.busy = true;
        return p;
    case K::loading:
        p.title = QStringLiteral("Диктовка: подготовка");
        p.explanation = QStringLiteral("Подготавливаю уже скачанную модель диктовки на этом компьютере.");
        p.busy = true;
        return p;
    case K::failed:
        p.title = QStringLiteral("Диктовка недоступна");
        p.detail = phase.reason;
        p.explanation = phase.reason;
        p.canRetry = true;
        return p;
    case K::unknown:
    case K::ready: return std::nullopt;
    }
    return std::nullopt;
}

QVariantMap ModelPreparationPresentation::toVariant() const {
    QVariantMap map{{QStringLiteral("title"), title},
                    {QStringLiteral("explanation"), explanation},
                    {QStringLiteral("busy"), busy},
                    {QStringLiteral("ready"), ready},
                    {QStringLiteral("canRetry"), canRetry}};
    // Missing values are inserted as invalid variants, so the map has the same keys in every state
    // and QML reads undefined for them.
    map.insert(QStringLiteral("detail"), detail ? QVariant(*detail) : QVariant());
    map.insert(QStringLiteral("progress"), progress ? QVariant(*progress) : QVariant());
    map.insert(QStringLiteral("percent"), progress ? QVariant(percentText(*progress)) : QVariant());
    return map;
}

ModelWarmup& ModelWarmup::shared() {
    // Built on first use and never deleted. The lambdas keep references to the two runtimes, which
    // must therefore live as long as it does; the notice center is looked up at each post.
    static ModelWarmup* warmup = [] {
        BatchTranscriptionRuntime& batch = BatchTranscriptionRuntime::shared();
        ParakeetState& parakeet = ParakeetState::shared();
        Parts parts;
        parts.meetingState = [&batch] { return batch.state(); };
        parts.meetingCold = [&batch] { return batch.preparingCold(); };
        parts.meetingText = [&batch] { return batch.preparationText(); };
        parts.startMeeting = [&batch] { batch.startPreparation(); };
        parts.dictationPhase = [&parakeet] { return parakeet.phase(); };
        parts.prepareDictation = [&parakeet] { parakeet.prepare(); };
        parts.post = [](NoticeKind kind, const QString& title, const QString& detail) {
            NoticeCenter::shared().post(kind, title, detail);
        };
        auto* made = new ModelWarmup(std::move(parts));
        // The rows are computed on request and not cached, so each runtime change they depend on
        // has to be passed on here.
        QObject::connect(&batch, &BatchTranscriptionRuntime::stateChanged, made, &ModelWarmup::refreshRows);
        QObject::connect(&batch, &BatchTranscriptionRuntime::preparingColdChanged, made, &ModelWarmup::refreshRows);
        QObject::connect(&parakeet, &ParakeetState::phaseChanged, made, &ModelWarmup::refreshRows);
        return made;
    }();
    return *warmup;
}

ModelWarmup* ModelWarmup::create(QQmlEngine*, QJSEngine*) {
    // Keeps the QML engine from deleting an object that C++ code also holds.
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

ModelWarmup::ModelWarmup(Parts parts, QObject* parent)
    : QObject(parent)
    , m_parts(std::move(parts)) {}

// Only fetching files counts: launching a model or loading one already on disk does not, so such a
// start brings no download notice.
bool ModelWarmup::downloading() const {
    const WarmupMeeting meeting = m_parts.meetingState();
    return (meeting.kind == WarmupMeeting::Case::preparing && meeting.phase.kind == WarmupPreparing::Case::provisioning) ||
           m_parts.dictationPhase().kind == ParakeetState::Phase::Kind::downloading;
}

bool ModelWarmup::bothReady() const {
    return m_parts.meetingState().kind == WarmupMeeting::Case::ready &&
           m_parts.dictationPhase().kind == ParakeetState::Phase::Kind::ready;
}

void ModelWarmup::postDownloadNotice() {
    // Stops pollForDownload from posting a second time and lets watchReadiness announce the end.
    m_told = true;
    m_parts.post(NoticeKind::reminder, QStringLiteral("Качаю модели распознавания"),
                 QStringLiteral("Записывать, читать и писать заметки можно уже сейчас. Расшифровка доступна после "
                                "подготовки модели."));
}

void ModelWarmup::begin() {
    // Later calls do nothing, so there is one pair of pollers at most; another attempt goes
    // through retry().
    if (m_started) return;
    m_started = true;
    emit startedChanged();
    if (bothReady()) {
        Trace::write(Trace::Kind::state, QStringLiteral("модели: обе уже на месте"));
        return;
    }
    Trace::write(Trace::Kind::action, QStringLiteral("модели: качаю в фоне"));
    // Catches a download that was already running before this call; one started below is left to
    // pollForDownload.
    if (downloading())
        postDownloadNotice();
    else
        m_told = false;
    const WarmupMeeting::Case meeting = m_parts.meetingState().kind;
    // A meeting model already preparing is left alone; only an idle or failed one is started.
    if (meeting == WarmupMeeting::Case::failed || meeting == WarmupMeeting::Case::idle) m_parts.startMeeting();
    if (m_parts.dictationPhase().kind != ParakeetState::Phase::Kind::ready) m_parts.prepareDictation();
    async::detach(pollForDownload(), QStringLiteral("модели: ожидание загрузки"), this);
    async::detach(watchReadiness(), QStringLiteral("модели: ожидание готовности"), this);
}

// Starts no new pollers: those from begin() read the live state and pick up the outcome, as long
// as their rounds last. After that the rows still follow, but no ready notice comes.
void ModelWarmup::retry() {
    Trace::write(Trace::Kind::action, QStringLiteral("модели: повтор загрузки вручную"));
    const WarmupMeeting::Case meeting = m_parts.meetingState().kind;
    if (meeting == WarmupMeeting::Case::failed || meeting == WarmupMeeting::Case::idle) m_parts.startMeeting();
    if (m_parts.dictationPhase().kind != ParakeetState::Phase::Kind::ready) m_parts.prepareDictation();
}

QCoro::Task<> ModelWarmup::pollForDownload() {
    // The object may be destroyed during a sleep, so the guard and a copy of the clock live in the
    // coroutine itself.
    const QPointer<ModelWarmup> self(this);
    const Clock clock = m_parts.clock;
    for (int round = 0; round < noticePollRounds; ++round) {
        try {
            auto sleeping = clock.sleep(noticePollInterval);
            co_await std::move(sleeping);
        } catch (...) {
        }
        // The guard has to be tested first, as m_told is a member and can't be read once the
        // object is gone.
        if (!self || m_told) co_return;
        if (downloading()) {
            postDownloadNotice();
            co_return;
        }
    }
}

QCoro::Task<> ModelWarmup::watchReadiness() {
    const QPointer<ModelWarmup> self(this);
    const Clock clock = m_parts.clock;
    // Sleeps before each check, so readiness is noticed up to about a second late.
    for (int round = 0; round < readinessRounds; ++round) {
        try {
            auto sleeping = clock.sleep(readinessInterval);
            co_await std::move(sleeping);
        } catch (...) {
        }
        if (!self || m_toldReady) co_return;
        if (bothReady()) {
            m_toldReady = true;
            // If no download was announced, for instance when the models only had to load from
            // disk, readiness goes to the trace alone.
            if (m_told)
                m_parts.post(NoticeKind::ready, QStringLiteral("Модели готовы"),
                             QStringLiteral("Расшифровка встреч и диктовка работают на этом компьютере, без интернета."));
            Trace::write(Trace::Kind::state, QStringLiteral("модели: обе готовы"));
            co_return;
        }
    }
}

QVariantMap ModelWarmup::meetingRow() const {
    return ModelPreparationPresentation::meeting(m_parts.meetingState(), m_parts.meetingCold(), m_parts.meetingText())
        .toVariant();
}

QVariant ModelWarmup::dictationRow() const {
    const auto row = ModelPreparationPresentation::dictation(m_parts.dictationPhase());
    // An invalid variant stands for no row, so QML has to check for undefined before reading
    // fields.
    return row ? QVariant(row->toVariant()) : QVariant();
}

} // namespace sorvel::proto

/*
 * Finds or downloads the configured Whisper model, loads it into the engine and decides who may
 * use it at a given moment. A preparation runs from prepare or load through loadReserved and the
 * shared flight to performLoad, which first settles on a verified folder and then builds the
 * recognizer on a worker thread. Each preparation that has to load carries a fresh generation id,
 * and the flags, progress and failure it leaves behind are mostly written only while that id is
 * current. currentReadiness derives the reported state from those members and, when nothing is in
 * memory, from the disk. Leases and a count of in-process users keep a batch job and the
 * in-process model apart.
 */
#include "WhisperLocalTranscriber.h"

#include "SorvelModelMirror/ModelArchiveDownload.h"
#include "SorvelStorage/Async/OffThread.h"
#include "SorvelStorage/JsonCodec.h"
#include "WhisperRuntimeVerifier.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <algorithm>
#include <cerrno>

namespace sorvel::whisper {
namespace {

// Cancellation is cooperative: a stop request takes effect at the next of these checks, placed
// before and after the long awaits, so a step already running on a worker is not interrupted by
// it.
void checkCancelled(const std::stop_token& stop) {
    if (stop.stop_requested()) throw CancellationError();
}

using sorvel::describe;

// The tokenizer the engine does not use still has to be a readable tokenizer file.
void loadTokenizer(const QString& folder) {
    // Throws on a file that cannot be opened (code 1) or has the wrong shape (code 2). loadModel
    // turns either into a model load failure through mapFailure.
    QFile file(folder + QStringLiteral("/tokenizer.json"));
    if (!file.open(QIODevice::ReadOnly))
        throw ForeignError(QStringLiteral("tokenizer"), 1,
                           QStringLiteral("Cannot read ") + file.fileName() + QLatin1Char('.'));
    const QByteArray bytes = file.readAll();
    const auto document = sorvel::json::tryParse(bytes);
    // The order matters: each test guards the access after it, so a top-level array or a "model"
    // that is a plain string ends here as an error instead of being indexed.
    if (!document || !document->is_object() || !document->contains("model") ||
        !(*document)["model"].is_object() || !(*document)["model"].contains("vocab"))
        throw ForeignError(QStringLiteral("tokenizer"), 2,
                           QStringLiteral("tokenizer.json is not a tokenizer."));
}

// Decodes one second of silence (sampleRate zero samples) and drops the result, so the first
// decode's cost falls into loading instead of on the first real request.
void prewarm(const WhisperRecognizer& recognizer) {
    recognizer.decode(std::vector<float>(WhisperRecognizer::sampleRate, 0.0f));
}

} // namespace

// beforeModelLoad starts as a coroutine that does nothing, because loadModel awaits it without
// testing whether it is set. The flight is a QObject child of this object and is deleted with it.
WhisperLocalTranscriber::WhisperLocalTranscriber(WhisperRuntimeConfiguration configuration,
                                                 WhisperModelDownloader downloader, QObject* parent)
    : QObject(parent)
    , beforeModelLoad([](QString) -> QCoro::Task<> { co_return; })
    , m_configuration(std::move(configuration))
    , m_downloader(std::move(downloader))
    , m_preparationFlight(new WhisperPreparationFlight({}, this)) {}

WhisperLocalTranscriber::~WhisperLocalTranscriber() = default;

// Empty means approved; otherwise the error is returned, not thrown, so that readiness can report
// it and prepare can throw it. The names are sorted to keep the message the same whatever order
// the container yields.
std::optional<WhisperError>
WhisperLocalTranscriber::validateApprovedModel(const WhisperRuntimeConfiguration& configuration) {
    if (WhisperRuntimeConfiguration::approvedModels().contains(configuration.model)) return std::nullopt;
    QStringList names = WhisperRuntimeConfiguration::approvedModels().values();
    std::sort(names.begin(), names.end());
    for (QString& name : names)
        name = QLatin1Char('"') + name + QLatin1Char('"');
    return WhisperError::modelInvalid(configuration.model, QStringLiteral("Expected one of [") +
                                                               names.join(QStringLiteral(", ")) +
                                                               QStringLiteral("]."));
}

// The verifier returns an error or nothing, so the negated calls read as "valid". The configured
// folder wins over anything the walk below the storage root would find; no match gives nullopt.
// The search touches the disk on the calling thread.
std::optional<QString>
WhisperLocalTranscriber::resolveLocalModelDirectory(const WhisperRuntimeConfiguration& configuration) {
    if (!WhisperRuntimeVerifier::validateModelDirectory(configuration.modelDirectoryPath, configuration))
        return configuration.modelDirectoryPath;
    // Depth first below the root, hidden entries skipped.
    std::function<std::optional<QString>(const QString&)> walk =
        [&](const QString& folder) -> std::optional<QString> {
        const QFileInfoList entries =
            QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
        // Entries come in name order, and one is tested before it is entered, so a matching folder
        // wins over a match nested inside it. A folder that has the name but fails validation is
        // still searched.
        for (const QFileInfo& entry : entries) {
            if (entry.fileName().contains(configuration.model) &&
                !WhisperRuntimeVerifier::validateModelDirectory(entry.filePath(), configuration))
                return entry.filePath();
            // Links are not descended into, which keeps a link to a parent folder from making the
            // recursion endless. A link whose own name matches can still be returned above.
            if (entry.isDir() && !entry.isSymLink())
                if (auto found = walk(entry.filePath())) return found;
        }
        return std::nullopt;
    };
    return walk(configuration.modelStorageRootPath);
}

// Cancellation arrives in three shapes: the coroutine's CancellationError, a WhisperError of the
// cancelled kind, and the download's own error. Needs a non-null exception pointer, since
// rethrowing a null one is undefined.
bool WhisperLocalTranscriber::isCancellation(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return true;
    } catch (const WhisperError& e) {
        return e.kind() == WhisperError::Case::cancelled;
    } catch (const std::exception& e) {
        return mirror::ModelArchiveDownload::isCancelledError(e);
    } catch (...) {
        return false;
    }
}

// The first match decides, so the order is the rule: work in progress hides an older failure, and
// a recorded failure hides a recognizer that is still loaded. The disk is searched only when none
// of the in-memory states apply, which keeps the call cheap once the model is loaded.
WhisperRuntimeReadiness WhisperLocalTranscriber::currentReadiness() const {
    using S = WhisperRuntimeState;
    const QString& m = m_configuration.model;
    auto make = [&](S::Value value) { return WhisperRuntimeReadiness{m_configuration, S{std::move(value)}}; };
    if (auto error = validateApprovedModel(m_configuration)) return {m_configuration, S::fromCheck(*error)};
    if (m_isDownloading) return make(S::Downloading{m, m_downloadProgress});
    if (m_isLoading) return make(S::Loading{m, std::nullopt});
    if (m_activeFailure) return make(S::Failed{*m_activeFailure});
    if (m_pipeline) return make(S::Ready{m});
    const auto folder = resolveLocalModelDirectory(m_configuration);
    if (!folder) return make(S::ModelMissing{m, m_configuration.modelDirectoryPath});
    if (auto error = WhisperRuntimeVerifier::validateRuntime(*folder, m_configuration))
        return {m_configuration, S::fromCheck(*error)};
    // A valid model is on disk but not in memory; a load would not need the network.
    return make(S::Unloaded{m});
}

QCoro::Task<WhisperRuntimeReadiness> WhisperLocalTranscriber::readiness() {
    co_return currentReadiness();
}

// Checks the name before load looks at the batch lease, so an unapproved model is reported as such
// even while a batch job holds the runtime. The failure is also stored for currentReadiness.
QCoro::Task<> WhisperLocalTranscriber::prepare(std::stop_token stop) {
    if (auto error = validateApprovedModel(m_configuration)) {
        m_activeFailure = *error;
        throw *error;
    }
    auto loading = load(stop);
    co_await loading;
}

// Refused while a batch lease is held. Counting itself as a user for the whole wait makes
// reserveBatchRuntime refuse in turn, so a batch job cannot start in the middle of a load.
QCoro::Task<> WhisperLocalTranscriber::load(std::stop_token stop) {
    if (m_batchLease) throw WhisperError::runtimeBusy(m_batchLease->activity);
    ++m_inProcessUsers;
    QPointer<WhisperLocalTranscriber> self(this);
    std::exception_ptr failure;
    try {
        auto reserved = loadReserved(stop);
        co_await reserved;
    } catch (...) {
        // Kept rather than passed on at once, so that success and failure share the one decrement
        // below. The count is touched only if the object outlived the await.
        failure = std::current_exception();
    }
    if (self) m_inProcessUsers = std::max(0, m_inProcessUsers - 1);
    if (failure) std::rethrow_exception(failure);
}

// Expects the caller to have checked the batch lease and raised m_inProcessUsers already, as load
// and both transcribe methods do. CancellationError becomes WhisperError::cancelled here, so
// callers see one error type for it.
QCoro::Task<> WhisperLocalTranscriber::loadReserved(std::stop_token stop) {
    QPointer<WhisperLocalTranscriber> self(this);
    // The lambda is not a coroutine itself: it returns performLoad's task, so its capture need not
    // outlive the call. The object may be gone by the time the flight calls it, hence the test.
    auto operation = [self](std::stop_token runStop) -> QCoro::Task<> {
        if (!self) throw CancellationError();
        return self->performLoad(std::move(runStop));
    };
    try {
        auto flight = m_preparationFlight->run(operation, stop);
        co_await flight;
    } catch (const CancellationError&) {
        throw WhisperError::cancelled();
    }
}

// The body of one preparation. With a recognizer already loaded it only clears an old failure,
// which is why the buffer transcribe can go through here for each request.
QCoro::Task<> WhisperLocalTranscriber::performLoad(std::stop_token stop) {
    if (auto error = validateApprovedModel(m_configuration)) {
        m_activeFailure = *error;
        throw *error;
    }
    if (m_pipeline) {
        m_activeFailure.reset();
        co_return;
    }
    // From here on, writes guarded by an earlier id are ignored.
    const QUuid g = QUuid::createUuid();
    m_preparationGeneration = g;
    m_activeFailure.reset();
    m_downloadProgress.reset();
    QPointer<WhisperLocalTranscriber> self(this);
    std::exception_ptr failure;
    try {
        auto ensuring = ensureLocalModelDirectory(g, stop);
        const QString folder = co_await ensuring;
        checkCancelled(stop);
        auto loadingModel = loadModel(folder, g, stop);
        co_await loadingModel;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) throw CancellationError();
    // The different forms of cancellation are folded into one here. It has to be recorded before
    // finishPreparation, which clears the id: after that setFailure would drop it. Readiness then
    // shows the cancelled failure until another preparation or unloadForBatch resets it.
    if (failure && (stop.stop_requested() || isCancellation(failure))) {
        setFailure(WhisperError::cancelled(), g);
        failure = std::make_exception_ptr(WhisperError::cancelled());
    }
    finishPreparation(g);
    if (failure) std::rethrow_exception(failure);
}

// Cancellation is tested first, so a transfer error caused by stopping is not shown as a failed
// download. A WhisperError passes unchanged; anything else is wrapped by phase, as a load failure
// when loading is true and as a download failure otherwise.
WhisperError WhisperLocalTranscriber::mapFailure(std::exception_ptr error, const std::stop_token& stop,
                                                 bool loading) const {
    if (stop.stop_requested() || isCancellation(error)) return WhisperError::cancelled();
    try {
        std::rethrow_exception(error);
    } catch (const WhisperError& e) {
        return e;
    } catch (const SorvelError& e) {
        // Only the download phase tells a full disk apart: ENOSPC in the POSIX domain gives the
        // space problem, any other code the download problem.
        if (loading) return WhisperError::modelLoadFailed(m_configuration.model, describe(error));
        // A transfer or a write that failed while the files came down.
        const bool full = e.domain() == QLatin1String("NSPOSIXErrorDomain") && e.code() == ENOSPC;
        return WhisperError::modelDownloadFailed(m_configuration.model, describe(error))
            .withProblem(full ? ModelPreparationProblem::space : ModelPreparationProblem::download);
    } catch (...) {
        return loading ? WhisperError::modelLoadFailed(m_configuration.model, describe(error))
                       : WhisperError::modelDownloadFailed(m_configuration.model, describe(error));
    }
}

// Returns a folder that passed validateRuntime, from disk if possible. A local folder that
// resolves but fails that stricter check does not end the preparation; it leads to the download.
QCoro::Task<QString> WhisperLocalTranscriber::ensureLocalModelDirectory(QUuid g, std::stop_token stop) {
    checkCancelled(stop);
    ensureCurrentGeneration(g);
    if (const auto folder = resolveLocalModelDirectory(m_configuration))
        if (!WhisperRuntimeVerifier::validateRuntime(*folder, m_configuration)) co_return *folder;
    m_isDownloading = true;
    m_downloadProgress.reset();
    QPointer<WhisperLocalTranscriber> self(this);
    std::exception_ptr failure;
    QString installed;
    try {
        checkCancelled(stop);
        auto resolving = m_downloader.resolveDownloadPlan(m_configuration, stop);
        const auto plan = co_await resolving;
        checkCancelled(stop);
        ensureCurrentGeneration(g);
        // Fractions are queued to this object's thread instead of being written where they are
        // reported. By the time one is delivered the preparation may be over, so the object and
        // the id are tested again then.
        auto progress = [self, g](std::optional<double> fraction) {
            if (auto* target = self.data())
                QMetaObject::invokeMethod(
                    target,
                    [self, g, fraction] {
                        if (self) self->setDownloadProgress(fraction, g);
                    },
                    Qt::QueuedConnection);
        };
        auto downloading = m_downloader.download(plan, m_configuration, progress, stop);
        const auto install = co_await downloading;
        if (!self) throw CancellationError();
        checkCancelled(stop);
        ensureCurrentGeneration(g);
        // A finished transfer is not taken as proof of a usable model. The reason prefers the text
        // meant for the user and falls back to the trace text when that is empty.
        if (auto error =
                WhisperRuntimeVerifier::validateRuntime(install.modelDirectoryPath, m_configuration)) {
            const QString reason = error->userText().isEmpty() ? error->traceText() : error->userText();
            throw WhisperError::modelVerificationFailed(m_configuration.model, reason)
                .withProblem(ModelPreparationProblem::download);
        }
        checkCancelled(stop);
        ensureCurrentGeneration(g);
        installed = install.modelDirectoryPath;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) throw CancellationError();
    if (failure) {
        const WhisperError mapped = mapFailure(failure, stop, false);
        setFailure(mapped, g);
        if (isCurrent(g)) m_isDownloading = false;
        throw mapped;
    }
    m_downloadProgress = 1.0;
    m_activeFailure.reset();
    if (isCurrent(g)) m_isDownloading = false;
    co_return installed;
}

// Builds the recognizer into a local variable and hands it to m_pipeline only after the last
// cancellation check, so a load that fails or is stopped leaves m_pipeline as it was.
QCoro::Task<> WhisperLocalTranscriber::loadModel(QString folder, QUuid g, std::stop_token stop) {
    checkCancelled(stop);
    ensureCurrentGeneration(g);
    if (auto error = WhisperRuntimeVerifier::validateRuntime(folder, m_configuration)) {
        setFailure(*error, g);
        throw *error;
    }
    m_isLoading = true;
    QPointer<WhisperLocalTranscriber> self(this);
    std::exception_ptr failure;
    std::shared_ptr<WhisperRecognizer> recognizer;
    try {
        checkCancelled(stop);
        auto hook = beforeModelLoad(folder);
        co_await hook;
        checkCancelled(stop);
        const QString tokenizer = m_configuration.tokenizerDirectoryPath;
        // Named tasks: GCC 12 mishandles lambda temporaries inside co_await expressions.
        auto tokenizing = async::offThread([tokenizer] { loadTokenizer(tokenizer); });
        co_await tokenizing;
        checkCancelled(stop);
        ensureCurrentGeneration(g);
        const QString language = m_configuration.engineLanguage();
        const bool warm = m_configuration.prewarmModel;
        // The worker gets copies of everything it needs, threadShare included, and does not touch
        // this object. Warming up happens there too, before the recognizer is handed over.
        auto creating = async::offThread([folder, language, warm, share = threadShare] {
            const int threads = SpeechThreadBudget::threads(share);
            std::shared_ptr<WhisperRecognizer> created = WhisperRecognizer::create(
                folder, language, threads, tailPaddingFor(share), lanesFor(share, threads));
            if (warm) prewarm(*created);
            return created;
        });
        recognizer = co_await creating;
        if (!self) throw CancellationError();
        checkCancelled(stop);
        ensureCurrentGeneration(g);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) throw CancellationError();
    if (failure) {
        const WhisperError mapped = mapFailure(failure, stop, true);
        setFailure(mapped, g);
        if (isCurrent(g)) m_isLoading = false;
        throw mapped;
    }
    m_pipeline = std::move(recognizer);
    // transcribe reads this folder when it has to create the recognizer again for another language
    // or thread count.
    m_pipelineFolder = folder;
    m_activeFailure.reset();
    if (isCurrent(g)) m_isLoading = false;
}

// An empty optional equals no id, so once finishPreparation has cleared it, each earlier id counts
// as stale.
bool WhisperLocalTranscriber::isCurrent(const QUuid& g) const {
    return m_preparationGeneration == g;
}

void WhisperLocalTranscriber::ensureCurrentGeneration(const QUuid& g) const {
    if (!isCurrent(g)) throw CancellationError();
}

void WhisperLocalTranscriber::setDownloadProgress(std::optional<double> progress, const QUuid& g) {
    if (isCurrent(g)) m_downloadProgress = progress;
}

void WhisperLocalTranscriber::setFailure(const WhisperError& error, const QUuid& g) {
    if (isCurrent(g)) m_activeFailure = error;
}

// A preparation that has been overtaken returns at once and leaves the newer one's flags alone.
void WhisperLocalTranscriber::finishPreparation(const QUuid& g) {
    if (!isCurrent(g)) return;
    m_isDownloading = false;
    m_isLoading = false;
    m_preparationGeneration.reset();
}

// One live lease at a time, and none beside a batch lease. In-process users are no obstacle,
// because captions are transcribed by the same in-process model.
WhisperRuntimeLease WhisperLocalTranscriber::reserveLiveRuntime() {
    if (m_batchLease) throw WhisperError::runtimeBusy(m_batchLease->activity);
    if (m_liveLease) throw WhisperError::runtimeBusy(m_liveLease->activity);
    m_liveLease = WhisperRuntimeLease{QUuid::createUuid(), WhisperRuntimeActivity::liveCaptions};
    return *m_liveLease;
}

// Compares with the lease held now, so releasing twice, or with an outdated lease, does not take
// away a later holder's.
void WhisperLocalTranscriber::releaseLiveRuntime(const WhisperRuntimeLease& lease) {
    if (m_liveLease == lease) m_liveLease.reset();
}

// Stricter than the live lease: a single load or transcription in progress is enough to refuse.
// The error names the first obstacle found, in the order batch, live, in-process.
WhisperRuntimeLease WhisperLocalTranscriber::reserveBatchRuntime() {
    if (m_batchLease) throw WhisperError::runtimeBusy(m_batchLease->activity);
    if (m_liveLease) throw WhisperError::runtimeBusy(m_liveLease->activity);
    if (m_inProcessUsers > 0) throw WhisperError::runtimeBusy(WhisperRuntimeActivity::inProcess);
    m_batchLease = WhisperRuntimeLease{QUuid::createUuid(), WhisperRuntimeActivity::batchTranscription};
    return *m_batchLease;
}

void WhisperLocalTranscriber::releaseBatchRuntime(const WhisperRuntimeLease& lease) {
    if (m_batchLease == lease) m_batchLease.reset();
}

// Frees the in-process model for the holder of the current batch lease; any other lease throws.
// That lease was granted with no in-process users, and load and transcribe refuse while it is
// held, so none of them is using the recognizer dropped here. The next load after the release
// creates it anew.
QCoro::Task<> WhisperLocalTranscriber::unloadForBatch(WhisperRuntimeLease lease) {
    if (m_batchLease != lease)
        throw WhisperError::runtimeBusy(m_batchLease ? m_batchLease->activity
                                                     : WhisperRuntimeActivity::inProcess);
    m_pipeline.reset();
    m_activeFailure.reset();
    co_return;
}

// Only the batch share gets several lanes. For example, liveWhisper with 8 threads still gives 1.
int WhisperLocalTranscriber::lanesFor(SpeechEngine share, int threads) {
    return share == SpeechEngine::batchWhisper ? WhisperRecognizer::lanesFor(threads) : 1;
}

// Tests for the live share where lanesFor tests for the batch one, so a share that is neither
// would get one lane and the engine's padding.
int WhisperLocalTranscriber::tailPaddingFor(SpeechEngine share) {
    return share == SpeechEngine::liveWhisper ? WhisperRecognizer::captionPadding : WhisperRecognizer::enginePadding;
}

} // namespace sorvel::whisper

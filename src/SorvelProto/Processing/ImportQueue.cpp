/*
 * Keeps a list of import jobs, runs them one at a time and saves the list as JSON so that it
 * survives a restart. run picks the first waiting job and starts jobTask, which processes it,
 * settles its state through update and calls run again; when nothing waits any more, tellBatch
 * posts the closing notice. A change builds a new list and hands it to setJobs, which refreshes
 * the views, and the list is then saved. The constructor fills in the dependencies before it
 * restores the file, and puts off the first run until the first frame. m_alive lets a suspended
 * job find out that the queue is gone.
 */
#include "Processing/ImportQueue.h"

#include "Journal/Trace.h"
#include "Library/JsonWriter.h"
#include "Library/Library.h"
#include "Notices/NoticeCenter.h"
#include "Processing/KeepAwake.h"
#include "Processing/NewSpeakers.h"
#include "Processing/ToolProcess.h"
#include "Processing/VideoLink.h"
#include "Services/FirstFrame.h"
#include "Services/RecordingsFolder.h"
#include "Processing/ProcessingHooks.h"
#include "Services/ShellHooks.h"
#include "Services/StoreDamage.h"
#include "SorvelRecorder/RecordingFileRegistry.h"
#include "SorvelRecorder/RecordingRescue.h"
#include "SorvelStorage/AtomicFile.h"
#include "SorvelStorage/FileBounds.h"
#include "SorvelStorage/JsonCodec.h"
#include "SorvelStorage/SorvelError.h"
#include "SorvelStorage/JsonScanner.h"
#include "SorvelStorage/SaveSteps.h"
#include "SorvelStorage/SorvelStorage.h"
#include "SorvelStorage/StoreSalvage.h"
#include "SorvelStorage/UserDefaults.h"

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace sorvel::proto {
namespace {

// Upper case without braces, for identities and journal lines. The rows carry the lower-case form,
// and QUuid reads both back to the same id.
QString uuidText(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// Reads the shape {"importJob": {"_0": "text"}}: one key that names the kind, with the text under
// "_0". Two keys, an unknown kind or a value that is not a string gives nullopt, and restore then
// counts the entry as lost.
std::optional<ProcessingIdentity> identityFrom(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject object = value.toObject();
    if (object.size() != 1) return std::nullopt;
    static const std::pair<const char*, ProcessingIdentity::Kind> cases[] = {
        {"recording", ProcessingIdentity::Kind::recording},
        {"importJob", ProcessingIdentity::Kind::importJob},
        {"remoteRecord", ProcessingIdentity::Kind::remoteRecord},
        {"retranscription", ProcessingIdentity::Kind::retranscription}};
    for (const auto& [name, kind] : cases) {
        const QJsonValue inner = object.value(QLatin1String(name));
        if (!inner.isObject()) continue;
        const QJsonValue text = inner.toObject().value(QLatin1String("_0"));
        if (!text.isString()) return std::nullopt;
        return ProcessingIdentity{kind, text.toString()};
    }
    return std::nullopt;
}

// The test is case-sensitive. QUrl lower-cases the scheme, so an address written by
// persistThrowing still matches here.
bool isWebAddress(const QString& text) {
    return text.startsWith(QLatin1String("http://")) || text.startsWith(QLatin1String("https://"));
}

} // namespace

bool ImportQueue::Job::isLink() const {
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

// m_dependencies is declared before m_file and so is initialised first; m_file reads the moved-in
// member, not the emptied parameter. Keep that order in the class.
ImportQueue::ImportQueue(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_dependencies(std::move(dependencies))
    , m_file(m_dependencies.file.isEmpty() ? defaultFile() : m_dependencies.file) {
    // The application's meeting model, with its calls going first; a transcription of a test's
    // own has no calls beside it.
    const bool live = !m_dependencies.transcribe;
    // live has to be worked out before this line, since transcribe is no longer empty after it and
    // the defaults below still depend on the answer.
    if (live) m_dependencies.transcribe = ProcessingState::liveTranscribe();
    if (!m_dependencies.waitForTranscriber && live) m_dependencies.waitForTranscriber = liveWaitForTranscriber();
    if (!m_dependencies.waitForTranscriber)
        m_dependencies.waitForTranscriber = [](std::stop_token) -> QCoro::Task<> {
            auto pause = QCoro::sleepFor(std::chrono::milliseconds(20));
            co_await pause;
        };
    if (!m_dependencies.callGoesFirst) m_dependencies.callGoesFirst = live ? liveCallGoesFirst() : [] { return false; };
    // Set before restore, which calls it for each entry it keeps to find the record the job had
    // begun.
    if (!m_dependencies.producedItemForIdentity)
        m_dependencies.producedItemForIdentity = [this](const ProcessingIdentity& identity) {
            return library().itemID(identity);
        };
    restore();
    // What a killed application's downloads started may still run: it is ended before their jobs
    // start again. The look goes through every process of the user, so it waits for the main
    // window's first frame; and a job's first steps reach the library, the hooks and this queue's
    // own shared instance, which may still be being made here.
    const bool runRestored = !m_jobs.isEmpty() && m_dependencies.automaticallyRunRestoredJobs;
    // Whether to run is decided from the jobs restored now, not from those present when the first
    // frame comes. If another caller has started a job by then, run returns at once.
    FirstFrame::after(this, [this, runRestored] {
        const int ended = ToolProcess::sweepOrphans();
        if (ended > 0)
            Trace::write(Trace::Kind::state, QStringLiteral("очередь: завершил оставшиеся программы - %1").arg(ended));
        if (runRestored) run();
    });
}

ImportQueue::~ImportQueue() {
    *m_alive = false;
    // m_alive is already false at this point: request_stop calls stop callbacks on this thread,
    // and a task resumed by one must already see that the queue is gone.
    if (m_current) m_current->request_stop();
    // The running job's task may end after this queue and its holder: the hold goes back now.
    if (m_running) keepAwake().giveBack();
}

// Made on the first call and never deleted, so the destructor does not run for this instance when
// the application exits.
ImportQueue& ImportQueue::shared() {
    static ImportQueue* queue = [] {
        Dependencies dependencies;
        dependencies.feed = &WorkInProgress::shared();
        return new ImportQueue(std::move(dependencies));
    }();
    return *queue;
}

// Without CppOwnership the QML engine would take the returned singleton as its own and delete it,
// while C++ code still uses the same instance through shared.
ImportQueue* ImportQueue::create(QQmlEngine*, QJSEngine*) {
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

// The override counts only when it is stored as a non-empty string; a value of another type falls
// through to the data folder.
QString ImportQueue::defaultFile() {
    const auto defaults = UserDefaults::standard();
    const QVariant override = defaults->value(QStringLiteral("sorvel.proto.import.path"));
    if (override.typeId() == QMetaType::QString && !override.toString().isEmpty()) return override.toString();
    return storage::SorvelStorage::current().dataDirectory() + QStringLiteral("/proto-import-queue.json");
}

// The shared instance is looked up at the call and not in the constructor, so a queue given its
// own library does not touch the application's. keepAwake and videoLink below work the same way.
Library& ImportQueue::library() const {
    return m_dependencies.library ? *m_dependencies.library : Library::shared();
}

KeepAwake& ImportQueue::keepAwake() const {
    return m_dependencies.keepAwake ? *m_dependencies.keepAwake : KeepAwake::shared();
}

VideoLink& ImportQueue::videoLink() const {
    return m_dependencies.videoLink ? *m_dependencies.videoLink : VideoLink::shared();
}

// Returns a copy, because setJobs replaces the whole list and a pointer into it would dangle after
// the next update.
std::optional<ImportQueue::Job> ImportQueue::job(const QUuid& id) const {
    for (const Job& job : m_jobs)
        if (job.id == id) return job;
    return std::nullopt;
}

// restore, update, cancel, retry and clearFinished all replace the list through here, which keeps
// the folder cache, the feed, the row model and the properties in step. It does not save: that is
// left to the caller.
void ImportQueue::setJobs(QList<Job> jobs) {
    m_jobs = std::move(jobs);
    // Comparing the sizes avoids building a set at every step of a job. With 3 cached folders and
    // 2 jobs the stale one goes; with 2 and 2 a stale entry may stay for a while, but the cache
    // never outgrows the list after this point.
    if (m_folderTexts.size() > m_jobs.size()) {
        QSet<QUuid> held;
        for (const Job& job : std::as_const(m_jobs))
            held.insert(job.id);
        m_folderTexts.removeIf([&](const auto& entry) { return !held.contains(entry.key()); });
    }
    if (m_dependencies.feed) {
        QList<WorkInProgress::Job> shown;
        for (const Job& job : m_jobs)
            shown.append({job.title, job.state, job.startedAt});
        m_dependencies.feed->setJobs(std::move(shown));
    }
    // The model is brought up to date before the signal, so a listener that reads it on
    // jobsChanged finds the new rows.
    m_rowModel->update(rowList());
    Q_EMIT jobsChanged();
}

// ---- The file ----

void ImportQueue::persistThrowing() const {
    JsonWriter writer;
    writer.beginArray();
    for (const Job& job : m_jobs) {
        // Done jobs are left out, so they do not come back after a restart. Of the other states
        // only a failure is written; an entry saved in the middle of its work reads back with the
        // default state.
        if (job.state.kind == JobState::Kind::done) continue;
        writer.beginObject();
        if (job.state.kind == JobState::Kind::failed) {
            writer.key("failure");
            writer.value(job.state.message);
        }
        writer.key("id");
        writer.uuid(job.id);
        writer.key("identity");
        job.identity.write(writer);
        // A link keeps its whole address, so it comes back after a relaunch.
        writer.key("path");
        // Fully encoded, because restore parses the address in strict mode, which refuses
        // characters such as a bare space.
        writer.value(job.isLink() ? job.url.toString(QUrl::FullyEncoded) : job.url.toLocalFile());
        writer.key("title");
        writer.value(job.title);
        writer.endObject();
    }
    writer.endArray();
    QByteArray bytes = writer.take();
    // Most updates are a job's steps, which the file does not hold; each write syncs the disk on
    // the main thread, ten times a file through an import. A write that failed is tried again.
    if (bytes == m_written) return;
    AtomicFile::write(m_file, bytes, {.mode = 0644, .createFolder = true});
    // Reached only if the write did not throw, so after a failure the old bytes stay here and the
    // next save is not skipped as unchanged. It starts empty, so the first save of a run goes to
    // disk even for an unchanged list.
    m_written = std::move(bytes);
}

// For callers that have no one to report to: the change stays in memory and the failure goes to
// the journal. Use persistThrowing where the caller must know that the file was written.
void ImportQueue::persistOrJournal() const {
    try {
        persistThrowing();
    } catch (...) {
        Trace::write(Trace::Kind::failure, QStringLiteral("очередь: не сохранилась"));
    }
}

void ImportQueue::restore() {
    AtomicFile::sweep(m_file);
    const FileBounds::Read read = FileBounds::read(m_file, FileBounds::Holds::importQueue);
    // No file is the ordinary first start, not damage: nothing is set aside and nothing is
    // journalled.
    if (read.outcome == FileBounds::Read::Outcome::missing) return;
    // Each entry on its own, so one that does not read costs only itself.
    std::vector<QJsonValue> entries;
    int lost = 0;
    // A file that exists but could not be read leaves document empty and skips the salvage below,
    // so it ends in setAsideDamaged with no entries and a lost count of 0.
    const std::optional<QJsonValue> document = read.isRead() ? json::tryParseQt(read.bytes) : std::nullopt;
    bool whole = document && document->isArray();
    if (whole) {
        for (const QJsonValue& value : document->toArray())
            entries.push_back(value);
    } else if (read.isRead()) {
        // Written one entry to a line group, each "{" two spaces in: found again after damage there.
        const std::string_view text(read.bytes.constData(), std::size_t(read.bytes.size()));
        std::size_t from = 0;
        while (from < text.size() && json::isSpace(text[from]))
            ++from;
        const StoreSalvage::Entries found = StoreSalvage::arrayEntries(text, from, "\n  {", 3);
        lost += found.lost;
        for (const std::string_view entry : found.whole) {
            // An entry with both its ends found can still be broken inside, so each is parsed on
            // its own and a failure adds to lost.
            if (const auto value = json::tryParseQt(QByteArrayView(entry.data(), qsizetype(entry.size()))))
                entries.push_back(*value);
            else
                ++lost;
        }
    }
    QList<Job> restored;
    for (const QJsonValue& value : entries) {
        // toObject gives an empty object for a value that is not one, so the lookups below are
        // harmless and the check that follows rejects the entry.
        const QJsonObject entry = value.toObject();
        const QJsonValue path = entry.value(QLatin1String("path"));
        const QJsonValue title = entry.value(QLatin1String("title"));
        const QJsonValue failure = entry.value(QLatin1String("failure"));
        const QJsonValue id = entry.value(QLatin1String("id"));
        const QJsonValue identity = entry.value(QLatin1String("identity"));
        std::optional<ProcessingIdentity> identityRead;
        // A missing id is accepted and a new one is made below, but an id that is present must
        // parse to a non-null UUID. A missing identity is likewise built from the id, so an entry
        // with only path and title still restores.
        const bool idFits = id.isUndefined() || (id.isString() && !QUuid(id.toString()).isNull());
        if (!identity.isUndefined()) identityRead = identityFrom(identity);
        if (!value.isObject() || !path.isString() || !title.isString() || !idFits ||
            (!failure.isUndefined() && !failure.isString()) || (!identity.isUndefined() && !identityRead)) {
            // One bad entry is enough to have the file set aside, even if the JSON around it
            // parsed, because the next save would drop that entry for good.
            whole = false;
            ++lost;
            continue;
        }
        Job job;
        const QString location = path.toString();
        if (isWebAddress(location)) {
            job.url = QUrl(location, QUrl::StrictMode);
            if (!job.url.isValid()) continue;
        } else {
            // A job whose file is gone is dropped without counting as damage, unless
            // RecordingRescue reports its mix as missing now; then the job stays in the queue.
            if (!QFileInfo::exists(location) && !recorder::RecordingRescue::mixIsMissingNow(location)) continue;
            job.url = QUrl::fromLocalFile(location);
        }
        job.id = id.isString() ? QUuid(id.toString()) : QUuid::createUuid();
        job.identity = identityRead.value_or(ProcessingIdentity::importJob(uuidText(job.id)));
        job.title = title.toString();
        if (failure.isString()) job.state = {JobState::Kind::failed, 0, failure.toString(), std::nullopt};
        // The record's number is not in the file. It is found again from the identity, which is
        // why the identity has to stay the same across restarts.
        job.producedItem = m_dependencies.producedItemForIdentity(job.identity);
        restored.append(std::move(job));
    }
    // A file that read whole is not written back here, so entries dropped for a vanished file stay
    // in it until the next save.
    setJobs(std::move(restored));
    if (!whole) {
        setAsideDamaged(lost);
        return;
    }
    if (m_jobs.isEmpty()) return;
    Trace::write(Trace::Kind::state, QStringLiteral("очередь: вернул после перезапуска - %1").arg(m_jobs.size()));
}

void ImportQueue::setAsideDamaged(int lost) {
    // A copy first, so the jobs the file held are not lost to what is written next.
    const std::optional<QString> copy = StoreSalvage::keepAside(m_file);
    // Without a copy this function leaves the damaged file as it is instead of writing over the
    // only source of the lost entries. The jobs that did read are still in the list.
    if (!copy) {
        Trace::write(Trace::Kind::failure, QStringLiteral("очередь: файл не прочитался, и копия не легла рядом"));
        return;
    }
    Trace::write(Trace::Kind::failure, QStringLiteral("очередь: файл не прочитался - отложен как %1, вернул файлов %2, "
                                                      "не прочиталось %3")
                                           .arg(QFileInfo(*copy).fileName())
                                           .arg(m_jobs.size())
                                           .arg(lost));
    SaveSteps::reached("store salvage: damaged file kept aside");
    // Told, its mark beside the copy, before what was kept is written over the damaged file.
    StoreDamage::tell({QStringLiteral("Очередь разбора была повреждена"),
                       QStringLiteral("файлов в очереди: %1").arg(m_jobs.size()), lost, *copy});
    SaveSteps::reached("store salvage: told");
    persistOrJournal();
}

// ---- The queue ----

void ImportQueue::run() {
    // Makes run free to call after any change: while a job is in progress it does nothing, and
    // jobTask calls it again at the end.
    if (m_running) return;
    const Job* next = nullptr;
    for (const Job& job : m_jobs)
        if (job.state.kind == JobState::Kind::waiting) {
            next = &job;
            break;
        }
    if (!next) return;
    // Copied out because next points into m_jobs, and the job's first update replaces that list.
    const QUuid id = next->id;
    // All of this state must be set before jobTask is called. A QCoro task starts at once and runs
    // up to its first suspension, so a job that never suspends reaches its end, and the checks on
    // m_currentJobID there, before run returns.
    m_running = true;
    m_currentJobID = id;
    m_batch.run.append(id);
    m_current.emplace();
    keepAwake().take(QStringLiteral("разбор очереди"));
    // The returned task is dropped on purpose of no one waiting for it: QCoro lets a started
    // coroutine run on detached. The token shares the stop state and stays valid after m_current
    // is reset.
    jobTask(id, m_current->get_token());
}

// id and stop are taken by value because a coroutine keeps its parameters in its frame; a
// reference to run's local id would dangle after the first suspension. The keeper and m_alive are
// fetched up front for the same reason: the code after the await may run when the queue is gone.
QCoro::Task<> ImportQueue::jobTask(QUuid id, std::stop_token stop) {
    KeepAwake& keeper = keepAwake();
    const std::shared_ptr<bool> alive = m_alive;
    try {
        auto processing = m_dependencies.processJob ? m_dependencies.processJob(id, stop) : process(id, stop);
        co_await processing;
    } catch (...) {
        Trace::write(Trace::Kind::failure,
                     QStringLiteral("queue.job_threw job=%1 %2").arg(uuidText(id), describe(std::current_exception())));
    }
    // Past this point members are used, so a task that outlived the queue stops here. It leaves
    // the hold alone, as the destructor has already given it back; giving it back twice would
    // break the pairing with take.
    if (!*alive) co_return;
    // A state that processing already set to failed or done stands. A job cancelled meanwhile is
    // no longer in the list, so update finds nothing and saves nothing.
    update(id, [](Job& job) {
        if (!job.finished()) job.state = {JobState::Kind::done};
    });
    if (m_currentJobID == id) {
        m_running = false;
        m_current.reset();
        m_currentJobID.reset();
        // The next job takes its hold before this one gives its own back: no gap.
        run();
        // Tells the batch only if run found nothing more to start; otherwise the next job belongs
        // to the same batch.
        if (!m_running) tellBatch();
    }
    keeper.giveBack();
}

// run adds a job to m_batch.run as it starts. A lone job gives size 1 and nothing waiting, so
// false; the first of two sees the other waiting, and the second sees a size of 2. The answer can
// turn true during a job when another is added.
bool ImportQueue::inBatch(const QUuid& id) const {
    return m_batch.run.size() > 1 || std::any_of(m_jobs.cbegin(), m_jobs.cend(), [&](const Job& job) {
               return job.id != id && job.state.kind == JobState::Kind::waiting;
           });
}

void ImportQueue::tellBatch() {
    // Emptied as it is read, so a second call is harmless. That happens when the next job ends
    // without suspending: its own jobTask tells the batch, then the outer one calls here again,
    // finds held at 0 and returns.
    const Batch batch = std::exchange(m_batch, {});
    if (batch.held == 0) return;
    // Each failure was told as it came; here it is counted with the rest.
    const auto failed = std::count_if(m_jobs.cbegin(), m_jobs.cend(), [&](const Job& job) {
        // Failed jobs of earlier batches stay in the list, hence the check against this batch's
        // ids. A job retried within the batch is in run twice but is counted once, and one removed
        // from the list is not counted.
        return job.state.kind == JobState::Kind::failed && batch.run.contains(job.id);
    });
    QStringList parts;
    if (failed > 0) parts.append(QStringLiteral("не разобрал %1").arg(failed));
    if (batch.newSpeakers > 0)
        parts.append(
            QStringLiteral("%1 %2 ещё без имён").arg(batch.newSpeakers).arg(newSpeakersWords(batch.newSpeakers)));
    const QString files = plural(batch.held, QStringLiteral("файл"), QStringLiteral("файла"), QStringLiteral("файлов"));
    // One record made: the notice opens it, as its own would have.
    NoticeCenter::shared().post(NoticeKind::ready, QStringLiteral("Разобрал %1 %2").arg(batch.held).arg(files),
                                parts.join(QStringLiteral(" · ")),
                                batch.held == 1 ? std::optional<qint64>(batch.lastHeld) : std::nullopt);
}

// The change is made on a copy, so m_jobs stays as it was until setJobs takes the new list. An
// unknown id changes and saves nothing, which is how late steps of a cancelled job are ignored.
void ImportQueue::update(const QUuid& id, const std::function<void(Job&)>& change) {
    for (qsizetype i = 0; i < m_jobs.size(); ++i) {
        if (m_jobs[i].id != id) continue;
        QList<Job> jobs = m_jobs;
        change(jobs[i]);
        setJobs(std::move(jobs));
        persistOrJournal();
        return;
    }
}

void ImportQueue::cancel(const QString& id) {
    cancel(QUuid(id));
}

void ImportQueue::cancel(const QUuid& id) {
    const std::optional<Job> found = job(id);
    if (!found) return;
    const bool wasRunning = m_currentJobID == id;
    // The job may not carry its record's number yet, so the library is asked by identity as well.
    const std::optional<int> item = found->producedItem ? found->producedItem : library().itemID(found->identity);
    if (item) {
        const std::optional<RecordProcessingState> state = library().processingState(*item);
        if (state && state->attemptID) {
            // A library that refuses the change must not keep the job in the queue, so the error
            // is dropped and the removal goes on.
            try {
                library().failProcessingNow(ProcessingFailure::cancelled, *item, *state->attemptID);
            } catch (...) {
            }
        }
    }
    QList<Job> kept;
    for (const Job& job : m_jobs)
        if (job.id != id) kept.append(job);
    setJobs(std::move(kept));
    // Stopped only after the job has left the list: the stop can resume the task on the spot, and
    // its closing update must not find the job.
    if (wasRunning && m_current) m_current->request_stop();
    persistOrJournal();
    Trace::write(Trace::Kind::action, QStringLiteral("queue.cancel job=") + uuidText(id));
    callHook(ShellHooks::shared().playSound, QStringLiteral("event_delete"));
    // A running job still holds m_running until its task winds down, and jobTask then starts the
    // next one itself.
    if (!wasRunning) run();
}

void ImportQueue::retry(const QString& id) {
    retry(QUuid(id));
}

void ImportQueue::retry(const QUuid& id) {
    if (!job(id)) return;
    const auto produced = [this](const ProcessingIdentity& identity) { return library().itemID(identity); };
    for (qsizetype i = 0; i < m_jobs.size(); ++i) {
        if (m_jobs[i].id != id) continue;
        QList<Job> jobs = m_jobs;
        // The whole state is replaced, so the failure text and progress go too and the saved entry
        // loses its "failure" key. The job keeps its place, id and identity.
        jobs[i].state = {JobState::Kind::waiting};
        // Looked up afresh, since the library may have gained or lost the record since the job
        // last ran.
        jobs[i].producedItem = produced(jobs[i].identity);
        setJobs(std::move(jobs));
        break;
    }
    persistOrJournal();
    Trace::write(Trace::Kind::action, QStringLiteral("queue.retry job=") + uuidText(id));
    callHook(ShellHooks::shared().tapSound, QStringLiteral("timeline_day_open"));
    run();
}

void ImportQueue::clearFinished() {
    QList<Job> kept;
    for (const Job& job : m_jobs)
        if (!job.finished()) kept.append(job);
    setJobs(std::move(kept));
    // Done jobs were not in the file anyway, so clearing only those gives the same bytes and no
    // disk write; removing a failed one does write.
    persistOrJournal();
}

void ImportQueue::open(const QString& id) {
    const std::optional<Job> found = job(QUuid(id));
    if (found && found->producedItem) callHook(ProcessingHooks::shared().openItem, *found->producedItem);
}

// ---- Rules ----

QString ImportQueue::plural(qint64 count, const QString& one, const QString& few, const QString& many) {
    const qint64 n = count < 0 ? -count : count;
    // The teens are tested first, because 11 ends in 1 and 12 in 2: 11 and 112 give many, while 1
    // and 21 give one, 3 and 24 give few, and 5 and 20 give many.
    if (n % 100 >= 11 && n % 100 <= 14) return many;
    if (n % 10 == 1) return one;
    if (n % 10 >= 2 && n % 10 <= 4) return few;
    return many;
}

QString ImportQueue::stageText(const JobState& state, const QDateTime& now) {
    // Cuts the fraction off instead of rounding: 0.999 shows as 99%, so 100% does not appear
    // before the work is complete.
    const auto percent = [](double progress) { return QString::number(qint64(progress * 100)) + QLatin1Char('%'); };
    switch (state.kind) {
    case JobState::Kind::fetching:
        return state.progress > 0 ? QStringLiteral("качаю звук по ссылке · ") + percent(state.progress)
                                  : QStringLiteral("качаю звук по ссылке");
    case JobState::Kind::downloading: {
        // Whole minutes only: 59 seconds give 0 and show no time, 125 seconds give 2. A missing
        // start, or a clock set back, also ends in the text without minutes.
        const qint64 minutes = state.since ? state.since->secsTo(now) / 60 : 0;
        return minutes < 1 ? QStringLiteral("жду файл из облака")
                           : QStringLiteral("жду файл из облака · %1 мин").arg(minutes);
    }
    case JobState::Kind::extracting:
        return state.progress > 0 ? QStringLiteral("снимаю дорожку · ") + percent(state.progress)
                                  : QStringLiteral("снимаю дорожку");
    case JobState::Kind::waiting:
        return QStringLiteral("в очереди");
    case JobState::Kind::transcribing:
        return QStringLiteral("расшифровываю");
    case JobState::Kind::voices:
        return QStringLiteral("разделяю голоса");
    case JobState::Kind::done:
        return QStringLiteral("готово");
    case JobState::Kind::failed:
        return QStringLiteral("не вышло");
    }
    return {};
}

QString ImportQueue::folderText(const Job& job) {
    if (job.isLink()) return job.url.host();
    const QString file = job.url.toLocalFile();
    // A recording's own folder is named by its session id, which tells a person nothing.
    if (RecordingsFolder::sessionFolder(file)) return QStringLiteral("Записи");
    // Just the last folder of the path: a file at /a/b/c.m4a gives "b".
    return QFileInfo(QFileInfo(file).absolutePath()).fileName();
}

QString ImportQueue::linkTitle(const QString& file) {
    static const QRegularExpression stamp(QStringLiteral("^[0-9]{9,}-"), QRegularExpression::UseUnicodePropertiesOption);
    // completeBaseName cuts only the last extension, so "123456789-talk.v2.m4a" becomes
    // "123456789-talk.v2" and then "talk.v2". A shorter number in front, as in "2024-talk", stays
    // part of the title.
    QString name = QFileInfo(file).completeBaseName();
    name.remove(stamp);
    return name;
}

QString ImportQueue::linkJobTitle(const QUrl& url) {
    QString host = url.host();
    host.remove(QStringLiteral("www."));
    return QStringLiteral("Видео с ") + (url.host().isEmpty() ? QStringLiteral("Ссылка") : host);
}

QDateTime ImportQueue::dateOf(const QString& file) {
    // A recording's track takes the start of its session ahead of the file's own times, turned
    // into local time.
    if (const std::optional<QDateTime> began = recorder::RecordingFileRegistry::sessionStartOfTrack(file))
        return began->toLocalTime();
    const QFileInfo info(file);
    if (!info.exists()) return QDateTime::currentDateTime();
    // Some file systems keep no birth time; Qt then returns an invalid date and the modification
    // time is used.
    const QDateTime born = info.birthTime();
    if (born.isValid()) return born;
    const QDateTime modified = info.lastModified();
    return modified.isValid() ? modified : QDateTime::currentDateTime();
}

int ImportQueue::inWork() const {
    int n = 0;
    for (const Job& job : m_jobs)
        n += job.finished() ? 0 : 1;
    return n;
}

int ImportQueue::finished() const {
    // Taken as the remainder, so jobs in work and finished jobs add up to count.
    return count() - inWork();
}

int ImportQueue::failed() const {
    int n = 0;
    for (const Job& job : m_jobs)
        n += job.state.kind == JobState::Kind::failed ? 1 : 0;
    return n;
}

QString ImportQueue::countsText(int inWork, int done, int failed) {
    QString text = QStringLiteral("%1 в работе · %2 готово").arg(inWork).arg(done);
    if (failed > 0) text += QStringLiteral(" · %1 не вышло").arg(failed);
    return text;
}

QString ImportQueue::counts() const {
    // finished includes the failures, so they are taken out here: 5 jobs with 2 in work, 2 done
    // and 1 failed read "2 в работе · 2 готово · 1 не вышло".
    return countsText(inWork(), finished() - failed(), failed());
}

QVariantList ImportQueue::rows() const {
    QVariantList list;
    for (const ImportQueueRow& row : rowList())
        list.append(ImportQueueRows::entry(row));
    return list;
}

QList<ImportQueueRow> ImportQueue::rowList() const {
    QList<ImportQueueRow> list;
    // Read once, so the waiting times in all rows are counted to the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    const auto append = [&](const Job& job) {
        const bool failed = job.state.kind == JobState::Kind::failed;
        const bool done = job.state.kind == JobState::Kind::done;
        const QString stage = stageText(job.state, now);
        // Called only for rows that are not failed: a failed row shows its message instead, and
        // then needs no look at the disk.
        const auto folder = [&] {
            auto known = m_folderTexts.constFind(job.id);
            if (known == m_folderTexts.cend()) known = m_folderTexts.insert(job.id, folderText(job));
            return *known;
        };
        list.append({job.id.toString(QUuid::WithoutBraces), job.title,
                     failed ? job.state.message : folder() + QStringLiteral(" · ") + stage,
                     failed ? QString() : stage, failed, done,
                     done     ? QStringLiteral("checkmark.circle")
                     : failed ? QStringLiteral("exclamationmark.triangle")
                              : QStringLiteral("waveform")});
    };
    // What is still coming stands above what is over, however long the finished list grows. Of the
    // done jobs only the latest stay listed: the others' records are in the library, and a block
    // that kept every job of a day's imports grew without end. A failed job stays until it is
    // retried or removed, since only its row offers that.
    for (const Job& job : m_jobs)
        if (!job.finished()) append(job);
    // Counted in advance so that the loop below can skip from the oldest end of the list while
    // keeping its order.
    qsizetype done = 0;
    for (const Job& job : m_jobs)
        done += job.state.kind == JobState::Kind::done ? 1 : 0;
    for (const Job& job : m_jobs) {
        if (!job.finished()) continue;
        // The count drops only for done jobs, so failed ones never use up a place. With 12 done,
        // 12 and 11 exceed the limit of 10 and are skipped; from 10 downwards the rest are listed.
        if (job.state.kind == JobState::Kind::done && done-- > shownDoneRows) continue;
        append(job);
    }
    return list;
}

} // namespace sorvel::proto

// The import queue over its real file, library, journal and notices: the order of its jobs, the
// keep-awake hold handed from job to job, cancel and retry, what the file holds and what a new
// queue restores from it, the intake's sorting and notices, and one job's processing with a
// scripted transcription standing in for the worker (the worker's own run is the end-to-end test).
#include "JournalFiles.h"
#include "SorvelProto/Journal/Trace.h"
#include "SorvelProto/Library/Library.h"
#include "SorvelProto/Notices/NoticeCenter.h"
#include "SorvelProto/Processing/Diarization.h"
#include "SorvelProto/Processing/ImportQueue.h"
#include "SorvelProto/Processing/ImportQueueRows.h"
#include "SorvelProto/Processing/KeepAwake.h"
#include "SorvelProto/Processing/VideoAudio.h"
#include "SorvelProto/Processing/VideoLink.h"
#include "SorvelProto/Services/ShellHooks.h"
#include "SorvelProto/Services/StoreDamage.h"
#include "SorvelProto/Services/TransientNotice.h"
#include "SorvelStorage/SorvelStorage.h"
#include "SorvelStorage/UserDefaults.h"
#include "SorvelWhisper/TranscriptionResult.h"
#include "SorvelWhisper/TranscriptionSupervisionError.h"
#include "SorvelWhisper/WhisperError.h"
#include "support/BuildTree.h"
#include "support/ChildProcess.h"
#include "support/EventLoop.h"
#include "support/LibraryTask.h"
#include "support/TestHome.h"
#include "support/Tone.h"

#include <QCoro/QCoroTimer>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <csignal>
#include <QCoreApplication>
#include <gtest/gtest.h>
#include <iostream>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

using namespace sorvel;
using namespace sorvel::proto;
using namespace std::chrono_literals;
using Kind = ImportQueue::JobState::Kind;

// The journal and the queue file spell ids in upper case without braces, while QUuid prints lower
// case in braces. The rows of the queue block use lower case, so they are compared without this
// helper.
QString upper(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// Makes the missing parent folders and replaces whatever the file held. The assertion leaves only
// this helper when it fails, so a test goes on after a file that could not be made. The file is
// closed, and its bytes written out, as the helper returns.
void touch(const QString& path, const QByteArray& bytes = "x") {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Builds queues over the test's own file, library and keep-awake holder. make() gives one of two
// kinds: with held jobs, where the test decides when each job ends, or with the queue's own
// processing, where just the transcription is scripted. The fields below steer the script and
// collect what came out. The hooks set in the constructor are process-wide and point into the
// fixture, so the destructor has to take them back.
class ImportQueueTest : public test::HomeTest {
protected:
    // The sinks and hooks capture this fixture. Both kinds of sound go into one list, told apart
    // by their prefix, so a test can check which hook was used as well as which sound.
    ImportQueueTest() {
        TransientNotice::setSink([this](const QString& text) { notices.append(text); });
        ShellHooks::shared().tapSound = [this](const QString& sound) { sounds.append(QStringLiteral("tap:") + sound); };
        ShellHooks::shared().playSound = [this](const QString& sound) { sounds.append(QStringLiteral("play:") + sound); };
        // The answer is always that diarization is unavailable, so a result does not depend on
        // models installed on the machine. Jobs still have to end as done without it, which the
        // tests of the real processing rely on.
        Diarization::diarizer() = [](meetings::MeetingDiarizationTuning, std::chrono::milliseconds) {
            return meetings::MeetingLocalDiarizerClient::unavailable(QStringLiteral("нет моделей в тесте"));
        };
    }
    // Runs after a failed assertion too, so it has to cope with a test left halfway: jobs still
    // held, or no queue at all. The order matters: release the jobs, wait for the running one,
    // drop the queue, then clear the hooks it may call.
    ~ImportQueueTest() override {
        // Every job's task ends before the queue that holds its processing goes.
        if (queue) {
            // This reaches only the jobs still in the list. A job that was cancelled ends by its
            // stop token, but one cleared from the list while its task runs must be released by
            // the test itself.
            for (const ImportQueue::Job& job : queue->jobs())
                held->released.insert(job.id);
            // An ASSERT cannot be used in a destructor, as it returns from the function, so a job
            // that hangs is reported here and the teardown goes on.
            EXPECT_TRUE(test::waitUntil([&] { return !queue->running(); }, 30s));
        }
        // The queue goes while the library, the keeper, the feed and the hooks are still there,
        // since it holds pointers to them and its callbacks use this fixture.
        queue.reset();
        TransientNotice::setSink({});
        ShellHooks::shared().tapSound = {};
        ShellHooks::shared().playSound = {};
        Diarization::diarizer() = {};
    }

    // A job that runs until the test lets it end, or until it is stopped.
    struct Held {
        // Ids in the order their jobs began. Tests wait on the size of this list, as it grows only
        // once a job's coroutine has really run.
        QList<QUuid> started;
        // An id may be put in before its job starts; the job then runs through without waiting.
        QSet<QUuid> released;
        // Jobs that ended by their stop token. A job cancelled while it waited never started and
        // is not listed here.
        QList<QUuid> stopped;
    };
    // Its state is shared, so a task that outlives its queue (a quit) still finds it.
    static QCoro::Task<> heldJob(std::shared_ptr<Held> state, QUuid id, std::stop_token stop) {
        // The arguments are taken by value, so the coroutine's frame owns them for as long as it
        // is suspended. References would dangle after the first wait.
        state->started.append(id);
        // Looks every 5 ms for a release or a stop, so an end asked for by a test shows only after
        // the event loop has run for a moment.
        while (!state->released.contains(id) && !stop.stop_requested()) {
            auto nap = QCoro::sleepFor(5ms);
            co_await nap;
        }
        // The stop is looked at after the loop, so a job both released and stopped counts as
        // stopped.
        if (stop.stop_requested()) state->stopped.append(id);
    }

    // What the stand-in transcription answers: one confident segment from the start.
    void answer(const QString& text, double end) {
        // Fills the one result that the scripted transcription copies when it answers. It must be
        // called before the jobs that need it finish, and it stays in force for later ones until
        // it is called again.
        whisper::TranscriptionSegment segment;
        segment.endTime = end;
        segment.text = text;
        segment.averageLogProbability = -0.2;
        segment.noSpeechProbability = 0.01;
        segment.compressionRatio = 1.3;
        result.text = text;
        result.segments = {segment};
    }
    // A queue of three audio files whose first job has started.
    bool queueThree() {
        // Gives a bool instead of asserting, because an assertion in a helper would leave just the
        // helper. The caller wraps it in ASSERT_TRUE and so stops the test itself. On success job
        // 0 is running and jobs 1 and 2 wait.
        queue = make();
        queue->add({audio(QStringLiteral("a.wav")), audio(QStringLiteral("b.wav")), audio(QStringLiteral("c.wav"))});
        return test::waitUntil([&] { return held->started.size() == 1; }) && queue->jobs().size() == 3;
    }
    // withHeld = false leaves the processing to the queue. autorun = false leaves restored jobs
    // lying as they were read, so a test can look at them before anything moves. The caller must
    // store the result in the queue field if the destructor is to wait for its jobs.
    std::unique_ptr<ImportQueue> make(bool withHeld = true, bool autorun = true) {
        ImportQueue::Dependencies parts;
        parts.file = queueFile;
        parts.library = &library;
        parts.keepAwake = &keeper;
        parts.automaticallyRunRestoredJobs = autorun;
        parts.feed = &feed;
        // The lambda is no coroutine: it passes its captures on to heldJob, whose frame keeps
        // copies. A coroutine lambda would read its captures from the closure, which may be gone
        // by the time the task resumes. The state is captured here, so a later change of the held
        // field does not touch this queue.
        if (withHeld)
            parts.processJob = [state = held](QUuid id, std::stop_token stop) { return heldJob(state, id, stop); };
        // Here the lambda is itself a coroutine, so its captured this lives in the closure and not
        // in the coroutine's frame. The closure has to outlive a suspended call, one more reason
        // why the destructor waits for the running job before dropping the queue.
        parts.transcribe = [this](QString file, std::optional<BatchTranscriptionReservation>,
                                  std::function<void(double)> progress,
                                  std::stop_token) -> QCoro::Task<whisper::TranscriptionResult> {
            // Noted on each request and before the refusals below, so a file refused three times
            // and then taken is listed four times.
            transcribed.append(file);
            for (const double p : reports)
                progress(p);
            // The wait makes the task suspend, so a test can see the job at work. The switches
            // below are read after it: a change made during these 50 ms already counts.
            auto nap = QCoro::sleepFor(50ms);
            co_await nap;
            // Comes before the scripted failure: while a call holds the model the file is not
            // judged at all.
            if (callHolds) throw whisper::WhisperError::runtimeBusy(whisper::WhisperRuntimeActivity::batchTranscription);
            // The failure stays set, so each further request throws it again until the test resets
            // it.
            if (failure) throw *failure;
            // Returns a copy and leaves the scripted answer for the next job.
            co_return whisper::TranscriptionResult(result);
        };
        // Returns after 10 ms without looking whether the model is free, so the queue has to find
        // that out itself after each wait. The counter thus shows how many rounds a job has gone
        // through.
        parts.waitForTranscriber = [this](std::stop_token) -> QCoro::Task<> {
            ++waits;
            auto nap = QCoro::sleepFor(10ms);
            co_await nap;
        };
        // Reads the field at the moment of asking, so a test can switch it while the queue runs.
        parts.callGoesFirst = [this] { return callFirst; };
        return std::make_unique<ImportQueue>(std::move(parts));
    }

    // Holds what was journalled since the test began, not since the last call, so counts taken
    // from it cover the whole test. The times are cut off, which lets a line be compared as a
    // whole.
    [[nodiscard]] QStringList journal() const { return test::withoutTimes(test::readLines(Trace::filePath())); }
    // Bytes that do not parse, or that hold something other than an array, also give an empty
    // array. Compare the size with an expected number where it matters that the file was read.
    [[nodiscard]] QJsonArray saved() const {
        return QJsonDocument::fromJson(test::readBytes(queueFile)).array();
    }
    // Writes a real sound file, since the queue refuses a path with nothing there and its own
    // processing reads the sound. The same name gives the same path again.
    QString audio(const QString& name) {
        const QString path = home.path() + QStringLiteral("/in/") + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        test::Tone{440, 2, 16000, 1, 0.4}.writeWav(path);
        return path;
    }

    // Initialised from the home folder of the base class, which is constructed before any field
    // here.
    const QString queueFile = home.path() + QStringLiteral("/data/proto-import-queue.json");
    // This field and the three after it stand before the queue, which is given pointers to them.
    // Fields are destroyed in reverse order, so they outlast it.
    Library library;
    // No connection of this name was opened, so the keeper gets a disconnected bus and the
    // machine's sleep is not touched. Its count of holders works without one.
    KeepAwake keeper{QDBusConnection(QStringLiteral("no bus"))};
    // Shared with each running heldJob. The restore test swaps in a fresh one, and a task of the
    // earlier queue goes on writing to the old.
    std::shared_ptr<Held> held = std::make_shared<Held>();
    // The record feed's strip reads the jobs here.
    WorkInProgress feed;
    // Empty until a test calls make(); the destructor allows for that.
    std::unique_ptr<ImportQueue> queue;
    // The passing notices in the order they were shown. The lasting ones are read from
    // NoticeCenter instead.
    QStringList notices;
    // Entries look like "tap:tap_click" or "play:event_delete".
    QStringList sounds;
    // The file of each request to the scripted transcription, refused ones included.
    QStringList transcribed;
    // Progress values the scripted transcription reports in one go before it waits; empty means it
    // reports none.
    QList<double> reports;
    // Thrown by each request while it is set, unless callHolds refuses the request first.
    std::optional<whisper::TranscriptionSupervisionError> failure;
    // A call holds the meeting model (the stand-in refuses as the runtime does), or its
    // transcription waits to go first; how often a job waited.
    bool callHolds = false;
    // Unlike callHolds, this keeps the queue from asking at all: no request is made while it is
    // true.
    bool callFirst = false;
    // Counts over the whole test, so compare it with an earlier reading when only a part is of
    // interest.
    int waits = 0;
    // Set through answer(). Tests that leave it empty need held jobs or a scripted failure.
    whisper::TranscriptionResult result;
};

// Follows two held jobs from start to end. The hold is checked twice: by its count while the jobs
// run, and by the journal afterwards, which would also show a short gap that no look at the count
// happened to catch.
TEST_F(ImportQueueTest, JobsRunOneAtATimeInOrderAndTheHoldPassesWithoutAGap) {
    queue = make();
    const QString first = audio(QStringLiteral("один.wav"));
    const QString second = audio(QStringLiteral("два.wav"));
    queue->add({first, second});
    ASSERT_EQ(queue->jobs().size(), 2);
    ASSERT_TRUE(test::waitUntil([&] { return held->started.size() == 1; }));
    const QUuid a = queue->jobs()[0].id;
    const QUuid b = queue->jobs()[1].id;
    EXPECT_EQ(held->started.first(), a);
    // Nothing can be waited for when the point is that nothing happens. 50 ms gives the first job
    // about ten of its 5 ms rounds, time in which a second start would show.
    test::spin(50ms);
    EXPECT_EQ(held->started.size(), 1) << "the second waits for the first";
    EXPECT_EQ(keeper.holders(), 1);

    held->released.insert(a);
    ASSERT_TRUE(test::waitUntil([&] { return held->started.size() == 2; }));
    EXPECT_EQ(held->started.last(), b);
    // A job whose processing set no final state ends as done.
    EXPECT_EQ(queue->job(a)->state.kind, Kind::done);
    held->released.insert(b);
    ASSERT_TRUE(test::waitUntil([&] { return !queue->running(); }));
    EXPECT_EQ(keeper.holders(), 0);
    const QStringList lines = journal();
    // One line for taking the hold and one for letting it go, over two jobs. A hold dropped and
    // taken again between them would give two of each.
    EXPECT_EQ(lines.filter(QStringLiteral("система: попросил не придерживать - разбор очереди")).size(), 1);
    EXPECT_EQ(lines.filter(QStringLiteral("система: отпустил")).size(), 1);
    // The three numbers are files taken, files already in work and files that do not fit.
    EXPECT_TRUE(lines.contains(QStringLiteral("действие · импорт: принято 2, уже в работе 0, не подошло 0")))
        << lines.join('\n').toStdString();
    // Done jobs are left out of the file.
    EXPECT_TRUE(saved().isEmpty());
}

TEST_F(ImportQueueTest, CancelRemovesAJobAndTheNextStartsOnlyOnceTheCancelledOneHasEnded) {
    // From here a is running while b and c wait, so both kinds of cancel can be tried on one
    // queue.
    ASSERT_TRUE(queueThree());
    const QUuid a = queue->jobs()[0].id;
    const QUuid b = queue->jobs()[1].id;
    const QUuid c = queue->jobs()[2].id;

    // A waiting job goes at once and nothing else starts while one runs.
    queue->cancel(b);
    // Checked without turning the event loop: a waiting job has no task to wait for.
    EXPECT_FALSE(queue->job(b));
    EXPECT_EQ(held->started.size(), 1);
    // The feed loses the job together with the queue, and the titles are the file names without
    // their extension.
    ASSERT_EQ(feed.jobs().size(), 2);
    EXPECT_EQ(feed.jobs()[0].title, QStringLiteral("a"));
    EXPECT_EQ(feed.jobs()[1].title, QStringLiteral("c"));

    // The running job goes from the list at once; its task sees the stop and the next follows.
    queue->cancel(a);
    // The job has left the list, but its task runs until it next looks at its stop token. That is
    // why the start of c has to be waited for.
    EXPECT_FALSE(queue->job(a));
    ASSERT_TRUE(test::waitUntil([&] { return held->started.size() == 2; }));
    // Read as soon as c has started. That a is already listed shows that its task had ended by
    // then; b is missing because it never ran.
    EXPECT_EQ(held->stopped, QList<QUuid>{a});
    EXPECT_EQ(held->started.last(), c);
    const QStringList lines = journal();
    EXPECT_TRUE(lines.contains(QStringLiteral("действие · queue.cancel job=") + upper(b)));
    EXPECT_TRUE(lines.contains(QStringLiteral("действие · queue.cancel job=") + upper(a)));
    EXPECT_EQ(sounds.filter(QStringLiteral("play:event_delete")).size(), 2);
    const QJsonArray file = saved();
    // The running job c is still in the file. It has to be, or a quit in the middle of the job
    // would lose it.
    ASSERT_EQ(file.size(), 1);
    EXPECT_EQ(file[0].toObject().value("id").toString(), upper(c));
    held->released.insert(c);
    ASSERT_TRUE(test::waitUntil([&] { return !queue->running(); }));
}

TEST_F(ImportQueueTest, ARetriedJobBeforeOthersRunsNextAndClearingTakesTheFinished) {
    // The failures below are set through update() while the tasks are held, so a state and its
    // task can differ: the list goes by the state, running() by the task.
    ASSERT_TRUE(queueThree());
    const QUuid a = queue->jobs()[0].id;
    const QUuid b = queue->jobs()[1].id;
    const QUuid c = queue->jobs()[2].id;
    // b failed earlier (as processing would mark it) and is retried while a runs.
    queue->update(b, [](ImportQueue::Job& job) { job.state = {Kind::failed, 0, QStringLiteral("Не смог"), {}}; });
    // The feed gets the whole state with its message, not just the kind.
    EXPECT_EQ(feed.jobs()[1].state, (ImportQueue::JobState{Kind::failed, 0, QStringLiteral("Не смог"), {}}));
    queue->retry(b);
    // The retried job keeps its place at index 1, ahead of c. The place in the list decides what
    // runs next, not how long a job has been waiting.
    EXPECT_EQ(feed.jobs()[1].state.kind, Kind::waiting);
    EXPECT_EQ(queue->job(b)->state.kind, Kind::waiting);
    EXPECT_TRUE(journal().contains(QStringLiteral("действие · queue.retry job=") + upper(b)));
    EXPECT_TRUE(sounds.contains(QStringLiteral("tap:timeline_day_open")));
    held->released.insert(a);
    ASSERT_TRUE(test::waitUntil([&] { return held->started.size() == 2; }));
    EXPECT_EQ(held->started[1], b);
    held->released.insert(b);
    ASSERT_TRUE(test::waitUntil([&] { return held->started.size() == 3; }));
    // c is marked as failed while its held task still runs.
    queue->update(c, [](ImportQueue::Job& job) { job.state = {Kind::failed, 0, QStringLiteral("Сбой"), {}}; });
    // Counted by state: a and b are done and c has failed, which makes 0 in work and 3 finished
    // although a task is still going.
    EXPECT_EQ(queue->inWork(), 0);
    EXPECT_EQ(queue->finished(), 3);
    queue->clearFinished();
    // c leaves the list with its task still running.
    EXPECT_TRUE(queue->jobs().isEmpty());
    EXPECT_TRUE(feed.jobs().isEmpty());
    // This needs the id saved at the start: c is no longer in jobs(), so the fixture's destructor
    // would not release it.
    held->released.insert(c);
    ASSERT_TRUE(test::waitUntil([&] { return !queue->running(); }));
}

// Fault mended: the queue block kept a row for every job of the day's imports (301 after two
// batches) and the window's memory grew with each. The block lists what is in work, every failed
// job (only its row retries or removes it) and the latest done ones; the heading still counts
// them all, and "очистить" takes them all.
TEST_F(ImportQueueTest, TheBlockListsTheJobsInWorkTheFailedOnesAndOnlyTheLatestDoneOnes) {
    queue = make();
    QStringList files;
    // The names run from 00.wav to 29.wav, padded to two digits.
    for (int i = 0; i < 30; ++i)
        files.append(audio(QStringLiteral("%1.wav").arg(i, 2, 10, QLatin1Char('0'))));
    queue->add(files);
    ASSERT_TRUE(test::waitUntil([&] { return held->started.size() == 1; }));
    // A copy taken while all thirty are there. The indexes below keep meaning the same jobs after
    // the queue has changed states and dropped entries.
    const QList<ImportQueue::Job> jobs = queue->jobs();
    ASSERT_EQ(jobs.size(), 30);
    // Jobs 1 to 24 done, 25 and 26 failed, the first and the last three still in work.
    for (int i = 1; i <= 26; ++i)
        queue->update(jobs[i].id, [i](ImportQueue::Job& job) {
            // Neither the failed jobs nor the done ones ever ran: they are marked directly while
            // job 0 holds the only running place.
            job.state = i <= 24 ? ImportQueue::JobState{Kind::done}
                                : ImportQueue::JobState{Kind::failed, 0, QStringLiteral("Не смог"), {}};
        });
    // Takes the ids as the rows give them, in lower case, so they are compared with id() below and
    // not with upper().
    const auto idsOf = [](const QVariantList& rows) {
        QStringList ids;
        for (const QVariant& row : rows)
            ids.append(row.toMap().value(QStringLiteral("id")).toString());
        return ids;
    };
    const auto id = [&](int i) { return jobs[i].id.toString(QUuid::WithoutBraces); };
    // The jobs in work come first, in the order of the queue. After them come the done jobs 15 to
    // 24, which are the latest ten of 24, and the failed jobs 25 and 26: 4 + 12 = 16 rows for 30
    // jobs.
    QStringList expected{id(0), id(27), id(28), id(29)};
    for (int i = 15; i <= 26; ++i)
        expected.append(id(i));
    EXPECT_EQ(ImportQueue::shownDoneRows, 10);
    EXPECT_EQ(idsOf(queue->rows()), expected);
    QStringList modelled;
    // Reads the rows a second time through the model and its role, the way a view does, so the
    // list and the model cannot drift apart unseen.
    for (int row = 0; row < queue->rowModel()->rowCount(); ++row)
        modelled.append(queue->rowModel()->index(row, 0).data(ImportQueueRows::EntryRole).toMap().value(QStringLiteral("id")).toString());
    EXPECT_EQ(modelled, expected);
    // Counts jobs and not rows: 4 + 24 + 2 = 30, though only 16 are listed.
    EXPECT_EQ(queue->counts(), QStringLiteral("4 в работе · 24 готово · 2 не вышло"));

    // A job that finishes now is the latest done one, and the oldest listed gives way to it.
    queue->update(jobs[28].id, [](ImportQueue::Job& job) { job.state = {Kind::done}; });
    // Job 28 goes to the very end, behind the failed 26, because finished rows follow the order of
    // finishing and not that of the queue. The limit of ten now covers 16 to 24 and 28, so 15
    // drops out. The failed rows do not use up the limit.
    expected = {id(0), id(27), id(29)};
    for (int i = 16; i <= 26; ++i)
        expected.append(id(i));
    expected.append(id(28));
    EXPECT_EQ(idsOf(queue->rows()), expected);

    queue->clearFinished();
    // The 14 done jobs that had no row are gone as well; otherwise rows of older ones would move
    // up here.
    EXPECT_EQ(idsOf(queue->rows()), (QStringList{id(0), id(27), id(29)}));
    // The part about failures is left out when there are none, while the done count stays even at
    // 0.
    EXPECT_EQ(queue->counts(), QStringLiteral("3 в работе · 0 готово"));
    for (const ImportQueue::Job& job : queue->jobs())
        held->released.insert(job.id);
    // The two that have not started are cancelled, so only job 0, released above, is left to end.
    queue->cancel(jobs[27].id);
    queue->cancel(jobs[29].id);
    ASSERT_TRUE(test::waitUntil([&] { return !queue->running(); }));
}

TEST_F(ImportQueueTest, TheFileHoldsEveryUnfinishedJobAndANewQueueRestoresThem) {
    queue = make();
    const QString kept = audio(QStringLiteral("встреча.wav"));
    const QString vanishing = audio(QStringLiteral("исчезнет.wav"));
    queue->add({kept, vanishing});
    ASSERT_TRUE(test::waitUntil([&] { return held->started.size() == 1; }));
    // The address has an ampersand and two parameters, to show that it goes through the file and
    // back unchanged.
    queue->addLink(QUrl(QStringLiteral("https://www.youtube.com/watch?v=abc&t=1")));
    const QUuid first = queue->jobs()[0].id;
    const QUuid second = queue->jobs()[1].id;
    const QUuid link = queue->jobs()[2].id;
    // The first job had begun its record before the quit.
    const int item = sorvel::test::written(
        library.beginProcessing(ProcessingIdentity::importJob(upper(first)), QStringLiteral("встреча"),
                                QDateTime::currentDateTime(), 2, kept, QStringLiteral("mac"), {}, {}));
    // The file has no field for the record, as the text below shows. After the restart the job can
    // find its record only by the identity that beginProcessing was given, which is made from the
    // same id.
    queue->update(first, [&](ImportQueue::Job& job) {
        job.state = {Kind::transcribing};
        job.producedItem = item;
    });
    queue->update(second, [](ImportQueue::Job& job) { job.state = {Kind::failed, 0, QStringLiteral("Не вышло / снова"), {}}; });

    // The text is compared exactly, so it fixes the format: two spaces per level, keys in
    // alphabetical order, slashes and ampersands not escaped, a failure only where there is one.
    // The first job's transcribing state leaves no trace, which is why it comes back as waiting. A
    // link keeps its address in the path field. The id is needed twice per entry, hence the
    // repeated markers.
    const QString expected = QStringLiteral(
                                 "[\n"
                                 "  {\n"
                                 "    \"id\": \"%1\",\n"
                                 "    \"identity\": {\n"
                                 "      \"importJob\": {\n"
                                 "        \"_0\": \"%1\"\n"
                                 "      }\n"
                                 "    },\n"
                                 "    \"path\": \"%2\",\n"
                                 "    \"title\": \"встреча\"\n"
                                 "  },\n"
                                 "  {\n"
                                 "    \"failure\": \"Не вышло / снова\",\n"
                                 "    \"id\": \"%3\",\n"
                                 "    \"identity\": {\n"
                                 "      \"importJob\": {\n"
                                 "        \"_0\": \"%3\"\n"
                                 "      }\n"
                                 "    },\n"
                                 "    \"path\": \"%4\",\n"
                                 "    \"title\": \"исчезнет\"\n"
                                 "  },\n"
                                 "  {\n"
                                 "    \"id\": \"%5\",\n"
                                 "    \"identity\": {\n"
                                 "      \"importJob\": {\n"
                                 "        \"_0\": \"%5\"\n"
                                 "      }\n"
                                 "    },\n"
                                 "    \"path\": \"https://www.youtube.com/watch?v=abc&t=1\",\n"
                                 "    \"title\": \"Видео с youtube.com\"\n"
                                 "  }\n"
                                 "]")
                                 .arg(upper(first), kept, upper(second), vanishing, upper(link));
    // Trimmed, so a line break at the end of the file does not matter.
    EXPECT_EQ(QString::fromUtf8(test::readBytes(queueFile)).trimmed(), expected);

    // Quit while the first job works.
    queue.reset();
    // The task of the quit queue may still be running and keeps the old state. With a fresh one,
    // what it writes cannot be taken for a start in the new queue.
    held = std::make_shared<Held>();
    // Has to happen before the new queue is made, since restoring looks for the files while it is
    // being constructed.
    QFile::remove(vanishing);
    queue = make();
    // The working job comes back waiting and linked to its record; the missing file's entry is
    // dropped; the link comes back although no file is at its address.
    ASSERT_EQ(queue->jobs().size(), 2);
    EXPECT_EQ(queue->jobs()[0].id, first);
    // The record is found again although the file did not name it.
    EXPECT_EQ(queue->jobs()[0].producedItem, item);
    EXPECT_EQ(queue->jobs()[1].id, link);
    EXPECT_EQ(queue->jobs()[1].url, QUrl(QStringLiteral("https://www.youtube.com/watch?v=abc&t=1")));
    // Counts the two jobs that came back, not the three entries that were in the file.
    EXPECT_TRUE(journal().contains(QStringLiteral("состояние · очередь: вернул после перезапуска - 2")));
    ASSERT_TRUE(test::waitUntil([&] { return held->started.size() == 1; }));
    EXPECT_EQ(held->started.first(), first);
    held->released.insert(first);
    held->released.insert(link);
    // Both conditions are needed: running() alone is also false before the first job has started.
    ASSERT_TRUE(test::waitUntil([&] { return !queue->running() && held->started.size() == 2; }));
}

// Fault mended: a queue file that did not read whole was set aside in silence, and every waiting
// file and failed row went with it though most of the file still read. What reads is kept and
// written back, the damaged copy lies beside it, and the window is told once where.
TEST_F(ImportQueueTest, RestoreKeepsWhatStillReadsOfADamagedFileSetsACopyAsideAndTellsIt) {
    // The entries of this test share one existing file, as a missing one would be dropped for a
    // different reason. It also shows that restoring does not drop entries with equal paths,
    // unlike the intake, which refuses a file already in work.
    const QByteArray path = audio(QStringLiteral("старое.wav")).toUtf8();
    const auto entry = [&](int n, bool failed) {
        // Laid out like the file the queue writes, but without an identity: an entry can be read
        // without one.
        return QByteArray("  {\n") + (failed ? "    \"failure\": \"Не вышло\",\n" : "") + "    \"id\": \"" +
               QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toUtf8() + "\",\n    \"path\": \"" + path +
               "\",\n    \"title\": \"Файл " + QByteArray::number(n) + "\"\n  }";
    };
    QByteArray three = "[\n" + entry(1, false) + ",\n" + entry(2, true) + ",\n" + entry(3, false) + "\n]\n";
    QByteArray overwritten = three;
    // 12 bytes are exactly the title with its quotes: two quotes, four Cyrillic letters of two
    // bytes each in UTF-8, a space and a digit. The bytes around it stay, so the damage is
    // confined to the second entry.
    overwritten.replace(overwritten.indexOf("\"Файл 2\""), 12, QByteArray(12, '\x01'));
    // titles and failed describe what must be restored. setAside says whether the file counts as
    // damaged, and so whether a copy, a notice and a rewritten file are expected.
    struct Case {
        const char* name;
        QByteArray bytes;
        QStringList titles;
        int failed;
        bool setAside;
    };
    // A missing id is no damage: the entry gets a new one and the file stays. A missing title is
    // damage even though the JSON is valid, and so is an object in place of the list. The cut
    // falls inside the third title, so two entries remain, and the second is the failed one, hence
    // 1. When the second is overwritten, the only failed entry is lost, hence 0.
    const std::vector<Case> cases{
        {"whole, one without an id", "[{\"path\": \"" + path + "\", \"title\": \"Старое\"}]", {QStringLiteral("Старое")}, 0,
         false},
        {"cut inside the third", three.left(three.indexOf("Файл 3")), {QStringLiteral("Файл 1"), QStringLiteral("Файл 2")},
         1, true},
        {"the second overwritten", overwritten, {QStringLiteral("Файл 1"), QStringLiteral("Файл 3")}, 0, true},
        {"one without a title", "[{\"path\": \"" + path + "\"}, {\"path\": \"" + path + "\", \"title\": \"Старое\"}]",
         {QStringLiteral("Старое")}, 0, true},
        {"not json", "[{\"path\": ", {}, 0, true},
        {"an object", "{}", {}, 0, true},
    };
    QStringList told;
    // The sink is process-wide and writes to a local of this test. The delay of zero means that
    // what is told arrives on the next turn of the event loop.
    StoreDamage::setSink(
        [&](const QList<StoreDamage::Told>& batch) {
            for (const StoreDamage::Told& one : batch) told.append(one.title + QLatin1Char('|') + one.detail);
        },
        std::chrono::milliseconds(0));
    const QDir folder = QFileInfo(queueFile).absoluteDir();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        told.clear();
        // Takes away the copies of the case before, so that the count below belongs to this case
        // alone.
        for (const QString& name : folder.entryList({QStringLiteral("*.broken-*")}))
            QFile::remove(folder.filePath(name));
        // Written while no queue exists: the last one was dropped at the end of the round before.
        touch(queueFile, c.bytes);
        // Restored jobs must not start here, as a running or finished job would change both the
        // list and the file under the checks.
        queue = make(true, false);
        // Told on the event loop's next turn.
        QCoreApplication::processEvents();
        QStringList titles;
        int failed = 0;
        for (const ImportQueue::Job& job : queue->jobs()) {
            titles.append(job.title);
            // Holds for the entry without an id as well.
            EXPECT_FALSE(job.id.isNull());
            if (job.state.kind == Kind::failed) ++failed;
        }
        EXPECT_EQ(titles, c.titles);
        EXPECT_EQ(failed, c.failed) << "a failed row stays failed";
        const QStringList aside = folder.entryList({QStringLiteral("proto-import-queue.broken-*.json")});
        ASSERT_EQ(aside.size(), c.setAside ? 1 : 0);
        if (c.setAside) {
            EXPECT_EQ(test::readBytes(folder.filePath(aside.first())), c.bytes) << "the copy holds what the file held";
            EXPECT_FALSE(journal().filter(QStringLiteral("очередь: файл не прочитался - отложен как")).isEmpty());
            // One notice per damaged file, however many entries were lost.
            ASSERT_EQ(told.size(), 1);
            // The number is that of the entries kept, so it is 0 for the two cases in which
            // nothing could be read.
            EXPECT_TRUE(told[0].startsWith(
                QStringLiteral("Очередь разбора была повреждена|Всё, что удалось прочитать, перенёс (файлов в очереди: %1")
                    .arg(c.titles.size())))
                << told[0].toStdString();
            EXPECT_TRUE(told[0].endsWith(QStringLiteral("). Повреждённый файл сохранён: ") + folder.filePath(aside.first())))
                << told[0].toStdString();
            // The file has been replaced by what could be read, which is what makes the relaunch
            // below a quiet one.
            EXPECT_EQ(saved().size(), c.titles.size()) << "what was kept is the file now";
        } else {
            EXPECT_TRUE(told.isEmpty());
        }
        // A relaunch reads the kept file whole and says nothing more.
        queue.reset();
        told.clear();
        // The same file once more, with no damage put in between. It must restore as many jobs and
        // add no second copy.
        queue = make(true, false);
        QCoreApplication::processEvents();
        EXPECT_EQ(queue->jobs().size(), c.titles.size());
        EXPECT_TRUE(told.isEmpty());
        EXPECT_EQ(folder.entryList({QStringLiteral("proto-import-queue.broken-*.json")}).size(), c.setAside ? 1 : 0);
        queue.reset();
    }
    // The list the sink writes to ends with this test, so the sink must not outlive it.
    StoreDamage::clearSink();
}

TEST_F(ImportQueueTest, TheDefaultsOverrideNamesTheFileUnlessItIsEmpty) {
    const QString data = storage::SorvelStorage::current().dataDirectory();
    struct Case {
        QVariant value;
        QString file;
    };
    for (const Case& c : {Case{QString(), data + QStringLiteral("/proto-import-queue.json")},
                          Case{home.path() + QStringLiteral("/elsewhere/q.json"), home.path() + QStringLiteral("/elsewhere/q.json")}}) {
        UserDefaults::standard()->setValue(QStringLiteral("sorvel.proto.import.path"), c.value);
        // Asked again after each change of the setting: the path is worked out at each call and
        // not remembered from the first.
        EXPECT_EQ(ImportQueue::defaultFile(), c.file);
    }
}

TEST_F(ImportQueueTest, TheIntakeSortsMediaDocumentsAndTheRestAndSaysWhatItTook) {
    queue = make();
    // Five entries: two media files, one of them with its extension in capitals, a picture, a
    // hidden sound file and a sub-folder with a sound in it. The cases below count on exactly
    // these.
    const QString folder = home.path() + QStringLiteral("/drop");
    touch(folder + QStringLiteral("/one.m4a"));
    touch(folder + QStringLiteral("/two.MP4"));
    touch(folder + QStringLiteral("/picture.png"));
    touch(folder + QStringLiteral("/.hidden.mp3"));
    touch(folder + QStringLiteral("/inner/deep.mp3"));
    // A folder with nothing visible in it gets its own notice, different from the one for a file
    // of the wrong type.
    const QString hiddenOnly = home.path() + QStringLiteral("/hidden-only");
    touch(hiddenOnly + QStringLiteral("/.secret.wav"));
    const QString picture = home.path() + QStringLiteral("/photo.jpg");
    touch(picture);
    const QString voice = home.path() + QStringLiteral("/voice.ogg");
    touch(voice);

    // newJobs is the growth of the list, not its length. An empty notice means that nothing must
    // be shown.
    struct Case {
        const char* name;
        QStringList files;
        int newJobs;
        QString notice;
        QString sound;
    };
    // The cases build on each other over one queue, so their order matters: the files called
    // already in work were taken by the folder case. That one takes 2 and skips 2, the picture and
    // the sub-folder. The path with "/./" shows that different spellings of one file are
    // recognised. The same file twice in one call gives two jobs, since files are compared with
    // the jobs there before the call.
    const std::vector<Case> cases{
        // Refused with its cause, never left out in silence.
        {"nothing there", {home.path() + QStringLiteral("/missing.mp3")}, 0, QStringLiteral("Файл «missing.mp3» не найден"),
         QStringLiteral("tap:tap_click")},
        {"only a hidden file", {hiddenOnly}, 0, QStringLiteral("В этом ничего не нашлось"), QStringLiteral("tap:tap_click")},
        {"a picture", {picture}, 0,
         QStringLiteral("Разбирать нечего: нужен звук, видео или документ - docx, doc, rtf, odt, txt, md, html"),
         QStringLiteral("tap:tap_click")},
        // The picture and the sub-folder are skipped; the hidden file is not counted.
        {"a folder", {folder}, 2, QStringLiteral("Взял 2 файла · пропустил 2"), QStringLiteral("tap:timeline_day_open")},
        {"the same file again", {folder + QStringLiteral("/one.m4a")}, 0, QStringLiteral("Этот файл уже разбирается"),
         QStringLiteral("tap:tap_click")},
        {"two in work", {folder + QStringLiteral("/one.m4a"), folder + QStringLiteral("/./two.MP4")}, 0,
         QStringLiteral("Эти файлы уже разбираются"), QStringLiteral("tap:tap_click")},
        {"twice in one call", {voice, voice}, 2, QString(), QStringLiteral("tap:timeline_day_open")},
        {"with one in work and a picture", {folder + QStringLiteral("/one.m4a"), picture, home.path() + QStringLiteral("/new.wav")},
         0, QString(), QString()},
    };
    // Needed by the last case. It lies beside the dropped folder and not in it, so the counts of
    // the folder case stay as they are.
    touch(home.path() + QStringLiteral("/new.wav"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        notices.clear();
        sounds.clear();
        // The jobs of the earlier cases stay in the list, the first of them held, so only the
        // difference says what this call added.
        const qsizetype before = queue->jobs().size();
        queue->add(c.files);
        // This case mixes all three outcomes, 1 taken, 1 in work and 1 skipped, and is checked
        // here. The numbers in its table row are not read.
        if (QString(c.name) == QLatin1String("with one in work and a picture")) {
            EXPECT_EQ(queue->jobs().size() - before, 1);
            EXPECT_EQ(notices, QStringList{QStringLiteral("Взял 1 файл · 1 уже в работе, пропустил 1")});
            continue;
        }
        EXPECT_EQ(queue->jobs().size() - before, c.newJobs);
        EXPECT_EQ(notices, c.notice.isEmpty() ? QStringList() : QStringList{c.notice});
        EXPECT_EQ(sounds, QStringList{c.sound});
    }
    EXPECT_EQ(queue->jobs()[0].title, QStringLiteral("one"));
    EXPECT_EQ(queue->jobs()[1].title, QStringLiteral("two"));
    // The line of the folder case, with the same 2 and 2 as its notice.
    EXPECT_TRUE(journal().contains(QStringLiteral("действие · импорт: принято 2, уже в работе 0, не подошло 2")));
    // A job that failed does not stop a new one for the same file.
    const QUuid failed = queue->jobs()[0].id;
    // Only unfinished jobs block a file. Once the first job is marked as failed, its path may be
    // queued again, and the failed row stays beside the new one.
    queue->update(failed, [](ImportQueue::Job& job) { job.state = {Kind::failed, 0, QStringLiteral("x"), {}}; });
    const qsizetype before = queue->jobs().size();
    queue->add({folder + QStringLiteral("/one.m4a")});
    EXPECT_EQ(queue->jobs().size(), before + 1);
    for (const ImportQueue::Job& job : queue->jobs())
        held->released.insert(job.id);
    ASSERT_TRUE(test::waitUntil([&] { return !queue->running(); }));
}

TEST_F(ImportQueueTest, APhoneRecordingIsQueuedOnceWhileInWorkAndAFailedWriteTakesItBack) {
    queue = make();
    const QString file = audio(QStringLiteral("phone.wav"));
    // Sent twice with the same record id, as happens when a phone repeats itself. The second call
    // adds nothing while the first job is unfinished.
    queue->addRemote(file, QStringLiteral("PHONE-1"), QStringLiteral("С телефона"));
    queue->addRemote(file, QStringLiteral("PHONE-1"), QStringLiteral("С телефона"));
    ASSERT_EQ(queue->jobs().size(), 1);
    // The identity carries the phone's record id and not the job's own, so two jobs for one
    // recording can be recognised as the same.
    EXPECT_EQ(queue->jobs()[0].identity, ProcessingIdentity::remoteRecord(QStringLiteral("PHONE-1")));
    EXPECT_TRUE(journal().contains(QStringLiteral("действие · queue.remote.enqueued job=") + upper(queue->jobs()[0].id)));
    // After a failure the same recording is taken again as a new job, which makes two rows.
    queue->update(queue->jobs()[0].id, [](ImportQueue::Job& job) { job.state = {Kind::failed, 0, QStringLiteral("x"), {}}; });
    queue->addRemote(file, QStringLiteral("PHONE-1"), QStringLiteral("С телефона"));
    EXPECT_EQ(queue->jobs().size(), 2);

    // The queue file's folder cannot be made: the new job is undone and the error reaches the caller.
    for (const ImportQueue::Job& job : queue->jobs())
        held->released.insert(job.id);
    ASSERT_TRUE(test::waitUntil([&] { return !queue->running(); }));
    queue.reset();
    // A plain file where the queue file's folder would have to be, so that folder cannot be
    // created and the save must fail.
    touch(home.path() + QStringLiteral("/blocked"));
    ImportQueue::Dependencies parts;
    parts.file = home.path() + QStringLiteral("/blocked/q.json");
    parts.library = &library;
    parts.keepAwake = &keeper;
    // Ends at once. It is a coroutine without captures, so nothing in it can dangle.
    parts.processJob = [](QUuid, std::stop_token) -> QCoro::Task<> { co_return; };
    ImportQueue blocked(std::move(parts));
    // The caller has to learn that the recording was not stored. With the new job taken out of the
    // list again, a later attempt starts from a clean state.
    EXPECT_ANY_THROW(blocked.addRemote(file, QStringLiteral("PHONE-2"), QStringLiteral("С телефона")));
    EXPECT_TRUE(blocked.jobs().isEmpty());
}

// A job's steps leave the file alone, as it does not hold them; a write that failed is made by the
// next update even when that update changes nothing the file holds.
TEST_F(ImportQueueTest, AStepLeavesTheFileAloneAndAFailedWriteIsMadeByTheNextUpdate) {
    ASSERT_TRUE(queueThree());
    const QUuid first = queue->jobs()[0].id;
    // Tells a replaced file from an untouched one: a file put in place by a rename has another
    // inode even if its bytes are the same, which comparing the contents would miss. 0 stands for
    // a file that could not be looked up.
    const auto inode = [&] {
        struct stat file {};
        return ::stat(QFile::encodeName(queueFile).constData(), &file) == 0 ? file.st_ino : ino_t(0);
    };
    const ino_t before = inode();
    // Without a file at the start, the comparison below would hold for two lookups that both
    // failed.
    ASSERT_NE(before, ino_t(0));
    // Neither the stage nor the progress has a place in the file, so saving here would write the
    // same bytes again at each step of a job.
    queue->update(first, [](ImportQueue::Job& job) { job.state = {Kind::transcribing, 0.4}; });
    EXPECT_EQ(inode(), before) << "a step is not written";

    // Writing past the size limit raises this signal, which by default ends the process. When it
    // is ignored, the write fails with an error instead, and that is the case wanted here.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    // Only the soft limit goes down, to 16 bytes, less than a single entry needs. The hard limit
    // stays, as a process without privileges could not raise it again.
    const rlimit tiny{16, limit.rlim_max};
    setrlimit(RLIMIT_FSIZE, &tiny);
    // The limit holds for each file this process writes, the journal included, so it is in force
    // for this one call only.
    queue->update(first, [](ImportQueue::Job& job) { job.state = {Kind::failed, 0, QStringLiteral("Не вышло"), {}}; });
    setrlimit(RLIMIT_FSIZE, &limit);
    // The former file is still whole, with its three entries, so a failed save does not cost what
    // was stored before.
    EXPECT_EQ(saved().size(), 3) << "the write failed";
    EXPECT_FALSE(saved()[0].toObject().contains(QStringLiteral("failure")));

    // Progress is not in the file, so this update alone would give no reason to write. The failure
    // appears in the file because the earlier save is still owed.
    queue->update(first, [](ImportQueue::Job& job) { job.state.progress = 0; });
    ASSERT_EQ(saved().size(), 3);
    EXPECT_EQ(saved()[0].toObject().value(QStringLiteral("failure")).toString(), QStringLiteral("Не вышло"));
}

TEST_F(ImportQueueTest, AnAudioJobBecomesATranscribedRecordWithItsNoticeAndProgressTenths) {
    // With false the queue does its own processing: it begins the record, stores the turns and
    // posts the notice. Only the transcription is scripted.
    queue = make(false);
    const QString file = audio(QStringLiteral("Планёрка.wav"));
    answer(QStringLiteral("Добрый день, коллеги, начинаем планёрку."), 1.8);
    reports = {0.05, 0.07, 0.12, 1.0};
    queue->add({file});
    // Relies on add() having set the queue running before it returns, or this wait would end at
    // once. Restored jobs are different: they start on a later turn of the event loop.
    ASSERT_TRUE(test::waitUntil([&] { return !queue->running(); }, 30s));
    const ImportQueue::Job job = queue->jobs().first();
    // The message is printed on a failure, as it is the quickest way to see why the job did not
    // get through.
    ASSERT_EQ(job.state.kind, Kind::done) << job.state.message.toStdString();
    ASSERT_TRUE(job.producedItem);
    EXPECT_EQ(transcribed, QStringList{file});
    const std::optional<Item> record = library.item(*job.producedItem);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->title, QStringLiteral("Планёрка"));
    // A finished record has no processing state any more. A failed one keeps it, as the test of a
    // failed transcription shows.
    EXPECT_FALSE(library.processingState(*job.producedItem));
    // The one scripted segment becomes one turn, which is also the 1 in the notice below.
    ASSERT_EQ(library.turns(*job.producedItem).size(), 1);
    EXPECT_EQ(library.madeOn(*job.producedItem), QStringLiteral("linux"));
    bool ready = false;
    // NoticeCenter is shared by the whole process, so the notice is looked up by kind and title
    // instead of by its place.
    for (const Notice& notice : NoticeCenter::shared().items())
        if (notice.kind == NoticeKind::ready && notice.title == QStringLiteral("Планёрка разобран")) {
            ready = true;
            EXPECT_EQ(notice.detail, QStringLiteral("1 реплика · без имён"));
            // The notice names the record, so that it can lead to it.
            EXPECT_EQ(notice.item, *job.producedItem);
        }
    EXPECT_TRUE(ready);
    EXPECT_TRUE(sounds.contains(QStringLiteral("play:balink")));
    EXPECT_FALSE(journal().filter(QStringLiteral("фильтр расшифровки: job=") + upper(job.id)).isEmpty());
}

// Files run back to back are one batch: each failure is told as it comes, the records once as the
// batch ends, with their speakers still to name; a batch that made one record opens it.
TEST_F(ImportQueueTest, ABatchTellsItsFailuresAsTheyComeAndItsRecordsOnceAsItEnds) {
    queue = make(false);
    answer(QStringLiteral("Добрый день, коллеги, начинаем планёрку."), 1.8);
    // One byte that no decoder takes. The scripted transcription would accept any file, so the
    // failure of this one comes from the queue's own handling of the sound.
    const QString broken = home.path() + QStringLiteral("/in/Шум.mp3");
    touch(broken);
    // told lists the notices in the order NoticeCenter holds them, which is newest first: the
    // summary at the end of the batch stands above the failure told during it.
    struct Batch {
        const char* name;
        QStringList files;
        QStringList told;
        bool opensItsRecord;
    };
    // The first batch makes one record and one failure, the second three records. The number of
    // speakers equals the number of records, one for each.
    const QList<Batch> batches{
        {"a damaged file and a call", {broken, audio(QStringLiteral("Планёрка.wav"))},
         {QStringLiteral("ready: Разобрал 1 файл / не разобрал 1 · 1 новый спикер ещё без имён"),
          QStringLiteral("conflict: Не разобрал Шум / ") + whisper::WhisperError::unsupportedAudio(broken).userText()},
         true},
        {"three calls",
         {audio(QStringLiteral("a.wav")), audio(QStringLiteral("b.wav")), audio(QStringLiteral("c.wav"))},
         {QStringLiteral("ready: Разобрал 3 файла / 3 новых спикера ещё без имён")},
         false},
    };
    for (const Batch& batch : batches) {
        SCOPED_TRACE(batch.name);
        // Notices with this id or a later one belong to the batch. Those of earlier batches stay
        // in the centre and are passed over.
        const qint64 since = NoticeCenter::shared().nextID();
        queue->add(batch.files);
        ASSERT_TRUE(test::waitUntil([&] { return !queue->running(); }, 30s));
        QStringList told;
        std::optional<qint64> item;
        for (const Notice& notice : NoticeCenter::shared().items())
            if (notice.id >= since) {
                told.append(rawValue(notice.kind) + QStringLiteral(": ") + notice.title + QStringLiteral(" / ") +
                            notice.detail);
                // The item of the summary; it stays empty when the batch made several records, as
                // no single one could be opened.
                if (notice.kind == NoticeKind::ready) item = notice.item;
            }
        EXPECT_EQ(told.join('\n').toStdString(), batch.told.join('\n').toStdString());
        if (batch.opensItsRecord) {
            // The good file was queued second, so its job is the last in the list.
            EXPECT_EQ(item, qint64(*queue->jobs().last().producedItem));
        } else {
            EXPECT_FALSE(item);
        }
        // Empties the list, so the next batch starts without the rows of this one.
        queue->clearFinished();
    }
}

TEST_F(ImportQueueTest, AFailedTranscriptionFailsTheJobAndTheRecordWithItsShortMessage) {
    queue = make(false);
    // Set before add(), since the job may ask for its transcription as soon as the event loop
    // turns.
    failure = whisper::TranscriptionSupervisionError::workerUnavailable();
    const QString file = audio(QStringLiteral("Сбой.wav"));
    queue->add({file});
    ASSERT_TRUE(test::waitUntil([&] { return !queue->running(); }, 30s));
    const ImportQueue::Job job = queue->jobs().first();
    ASSERT_EQ(job.state.kind, Kind::failed);
    EXPECT_FALSE(job.state.message.isEmpty());
    // The record is begun before the transcription is asked for, so a job that fails there already
    // has one.
    ASSERT_TRUE(job.producedItem);
    // The record keeps a state of its own with the failed phase, so the failure can be seen from
    // the library as well as from the queue.
    const std::optional<RecordProcessingState> state = library.processingState(*job.producedItem);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->phase, ProcessingPhase::failed);
    EXPECT_FALSE(journal().filter(QStringLiteral("queue.transcription.failed job=") + upper(job.id) + " code=").isEmpty());
    bool posted = false;
    // The notice carries the same message as the job's row.
    for (const Notice& notice : NoticeCenter::shared().items())
        posted = posted || (notice.kind == NoticeKind::conflict && notice.title == QStringLiteral("Не разобрал Сбой") &&
                            notice.detail == job.state.message);
    EXPECT_TRUE(posted);
    // Retry links the job to the same record again.
    failure.reset();
    // The answer must be in place before retry(), which starts the job again.
    answer(QStringLiteral("Теперь всё получилось как надо."), 1.5);
    queue->retry(job.id);
    // Checked at once, before the retried job can finish: the link must not be lost, or the second
    // attempt would begin a second record. The fixture's destructor then lets this attempt run to
    // its end.
    EXPECT_EQ(queue->job(job.id)->producedItem, job.producedItem);
}

// Fault mended: a call started during a batch import failed the queued files one after another
// with «Сейчас разбирается другая запись»: the meeting model refused them while the call held it,
// and the queue took the refusal for the file's failure. A refused file waits and the queue goes
// on by itself once the call lets go; while a call's transcription goes first the next file
// waits before it asks; a file that fails for another cause still fails.
TEST_F(ImportQueueTest, AFileTheMeetingModelRefusesForACallWaitsAndTheQueueGoesOnByItself) {
    queue = make(false);
    answer(QStringLiteral("Добрый день, коллеги, начинаем планёрку."), 1.8);
    // From here each request is refused as busy, after its file has been noted.
    callHolds = true;
    queue->add({audio(QStringLiteral("a.wav")), audio(QStringLiteral("b.wav")), audio(QStringLiteral("c.wav"))});
    // Twenty rounds of waiting without a failed file. A single round would not show that the queue
    // goes on being patient.
    ASSERT_TRUE(test::waitUntil([&] { return waits >= 20; }, 30s));
    EXPECT_EQ(queue->failed(), 0);
    // The refused file stays the current one and the next still waits: the queue does not skip
    // ahead, as the others would be refused just the same.
    EXPECT_EQ(queue->jobs()[0].state.kind, Kind::transcribing);
    EXPECT_EQ(queue->jobs()[1].state.kind, Kind::waiting);
    const QUuid first = queue->jobs()[0].id;
    // One line although the job has waited at least twenty times: the start of the waiting is
    // journalled, not each round.
    EXPECT_EQ(journal().filter(QStringLiteral("queue.transcription.waits job=") + upper(first)).size(), 1);

    callHolds = false;
    ASSERT_TRUE(test::waitUntil([&] { return !queue->running(); }, 30s));
    for (const ImportQueue::Job& job : queue->jobs())
        EXPECT_EQ(job.state.kind, Kind::done) << job.title.toStdString() << ": " << job.state.message.toStdString();
    // The end of the waiting is journalled once as well, which pairs it with the line above.
    EXPECT_EQ(journal().filter(QStringLiteral("queue.transcription.went_on job=") + upper(first)).size(), 1);

    // A call's transcription goes first: the next file does not ask meanwhile.
    callFirst = true;
    // Both counters have run on since the start of the test, so the checks below use the growth
    // from here.
    const qsizetype asked = transcribed.size();
    const int waited = waits;
    queue->add({audio(QStringLiteral("d.wav"))});
    // Ten more waits for the new file while the number of requests stays where it was, so the
    // queue looks at callGoesFirst before it asks.
    ASSERT_TRUE(test::waitUntil([&] { return waits >= waited + 10; }, 30s));
    EXPECT_EQ(transcribed.size(), asked);
    callFirst = false;
    ASSERT_TRUE(test::waitUntil([&] { return !queue->running(); }, 30s));
    EXPECT_EQ(queue->jobs().last().state.kind, Kind::done);
    // Exactly one request for d.wav, made once the call had gone first.
    EXPECT_EQ(transcribed.size(), asked + 1);

    // Another cause is the file's own failure.
    failure = whisper::TranscriptionSupervisionError::workerUnavailable();
    // The failure is of another type than the busy refusal, so it ends the job instead of making
    // it wait.
    queue->add({audio(QStringLiteral("e.wav"))});
    ASSERT_TRUE(test::waitUntil([&] { return !queue->running(); }, 30s));
    EXPECT_EQ(queue->jobs().last().state.kind, Kind::failed);
}

// A process id's parent, or 0 once it has gone.
qint64 parentOf(qint64 pid) {
    // The stat line reads "pid (name) state parent ...". The name may itself hold spaces and
    // brackets, so the fields are counted from the last closing bracket.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // A process that has ended but was not yet collected by its parent still has this file, so 0
    // comes only once it is really gone.
    if (!stat.open(QIODevice::ReadOnly)) return 0;
    const QString line = QString::fromUtf8(stat.readAll());
    // The 2 skips the bracket and the space after it. From "42 (sleep) S 17 ..." this leaves "S 17
    // ...", so index 0 is the state and index 1 the parent, 17.
    const QStringList rest = line.mid(line.lastIndexOf(QLatin1Char(')')) + 2).split(QLatin1Char(' '));
    return rest.size() > 1 ? rest[1].toLongLong() : 0;
}

// The processes whose command line is exactly these words.
QList<qint64> processesRunning(const QByteArray& commandLine) {
    // The kernel gives the arguments with a zero byte after each one, and the comparison is of the
    // whole text: "sleep 2870" or a shell that mentions sleep is not found.
    QList<qint64> found;
    // The folder also lists names that are not process ids. They do no harm, as their contents do
    // not match. A process that ends during the loop just fails to open.
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile cmd(QStringLiteral("/proc/") + pid + QStringLiteral("/cmdline"));
        if (cmd.open(QIODevice::ReadOnly) && cmd.readAll() == commandLine) found.append(pid.toLongLong());
    }
    return found;
}

// Runs the queue twice over one file: first in a child program that is killed during an
// extraction, then in this process. Both external programs are shell scripts with a fixed outcome.
// The kill leaves two processes to account for, the extraction itself and one it started in the
// background, and they end in different ways.
TEST_F(ImportQueueTest, AQueueKilledInTheMiddleOfAJobLeavesNoChildAndANewOneFinishesItsJobs) {
    const QString downloads = home.path() + QStringLiteral("/data/Downloads");
    const QString tool = home.path() + QStringLiteral("/shared/Tools/yt-dlp");
    const QString ffmpeg = home.path() + QStringLiteral("/bin/ffmpeg");
    // Made by the first run of the scripted ffmpeg. Its presence is what turns the next run into
    // the one that finishes.
    const QString marker = home.path() + QStringLiteral("/first-run-done");
    const QString sound = audio(QStringLiteral("доклад.wav"));
    const QString prepared = home.path() + QStringLiteral("/in/готовый.m4a");
    // The real ffmpeg prepares a proper AAC file beforehand, which the scripted one then only has
    // to copy.
    test::ChildProcess::run(QStringLiteral("ffmpeg"),
                            {QStringLiteral("-y"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-i"),
                             audio(QStringLiteral("звук-видео.wav")), QStringLiteral("-c:a"), QStringLiteral("aac"), prepared},
                            60s);
    // The file must be closed before it is run: the kernel refuses to execute a file that is open
    // for writing, and part of the text might still be in the buffer.
    const auto script = [](const QString& path, const QString& body) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(("#!/bin/sh\n" + body).toUtf8());
        file.close();
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    };
    // The first extraction never ends and leaves a program of its own behind, as yt-dlp's ffmpeg
    // would; the one after the relaunch writes its output.
    script(ffmpeg, QStringLiteral("if [ ! -e '%1' ]; then touch '%1'; sleep 289 & exec sleep 287; fi\n"
                                  "for last; do :; done; cp '%2' \"$last\"\n")
                       .arg(marker, prepared));
    // Names its output with the seconds since 1970 in front and prints the path as its answer. The
    // queue drops that number for the title, which is how "Доклад" comes about below.
    script(tool, QStringLiteral("f=\"%1/$(date +%s)-Доклад.wav\"; cp '%2' \"$f\"; echo \"$f\"\n").arg(downloads, sound));
    // Not a film the libraries open, so ffmpeg itself is asked.
    const QString video = home.path() + QStringLiteral("/in/Разговор.mov");
    {
        QFile file(video);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
    }
    // Nothing is fetched from here, as the scripted downloader ignores the address. It only has to
    // pass as a video link.
    const QString address = QStringLiteral("https://vimeo.com/42");

    // The order of the arguments is the one the child program reads by index: queue file,
    // downloader, downloads folder, link, video, ffmpeg. With the program's own name that makes
    // the seven it insists on.
    auto child = std::make_unique<test::ChildProcess>(
        test::buildDirectory() + QStringLiteral("/tests/SorvelImportQueueChild"),
        QStringList{queueFile, tool, downloads, address, video, ffmpeg});
    child->start();
    const qint64 pid = child->pid();
    // The length is given because the text holds zero bytes: "sleep" and its zero are 6, "287" and
    // its zero are 4. The literal is split because "\0287" in one piece would be read as the octal
    // escape \02 followed by 87.
    const QByteArray sleeping("sleep\0" "287\0", 10);
    ASSERT_TRUE(test::waitUntil([&] {
        const QList<qint64> found = processesRunning(sleeping);
        // The script replaces itself by exec, so the sleep has the process id the queue's program
        // started and that program is its direct parent.
        return found.size() == 1 && parentOf(found.first()) == pid;
    }, 30s)) << child->describe().toStdString();
    const qint64 extraction = processesRunning(sleeping).first();
    // The one left in the background by the script. Its parent is the extraction and not the child
    // program.
    const QByteArray started("sleep\0" "289\0", 10);
    ASSERT_TRUE(test::waitUntil([&] { return processesRunning(started).size() == 1; }));
    // Remembered now, while the command line still leads to it. After the kill it is followed by
    // its id.
    const qint64 left = processesRunning(started).first();
    ::kill(pid_t(pid), SIGKILL);
    // The child cannot catch SIGKILL, so none of its destructors run and nothing is tidied up on
    // its side.
    ASSERT_TRUE(child->process().waitForFinished(10000));
    // The extraction goes with the program that started it.
    EXPECT_TRUE(test::waitUntil([&] { return parentOf(extraction) == 0; }, 10s));
    // No half-made sound may lie in the folder the extracted sounds go to, or the second run could
    // meet it there.
    EXPECT_TRUE(QDir(home.path() + QStringLiteral("/data/Imported")).entryList(QDir::Files).isEmpty());

    // A new queue over the same file brings both back and finishes them.
    answer(QStringLiteral("Здравствуйте, это наш доклад."), 1.8);
    VideoLink::Settings settings;
    settings.tool = tool;
    settings.downloads = downloads;
    VideoLink link(settings);
    // Built by hand and not by make(), as this queue needs the downloader. No processJob is given,
    // so the queue does the whole of its own processing.
    ImportQueue::Dependencies parts;
    parts.file = queueFile;
    parts.library = &library;
    parts.keepAwake = &keeper;
    parts.videoLink = &link;
    parts.transcribe = [this](QString file, std::optional<BatchTranscriptionReservation>, std::function<void(double)>,
                              std::stop_token) -> QCoro::Task<whisper::TranscriptionResult> {
        transcribed.append(file);
        co_return whisper::TranscriptionResult(result);
    };
    // The list is shared by the process, so the former one is kept and put back by the guard
    // below, also when an assertion leaves the test early.
    const QStringList candidates = VideoAudio::ffmpegCandidates();
    VideoAudio::ffmpegCandidates() = {ffmpeg};
    const auto restore = qScopeGuard([&] { VideoAudio::ffmpegCandidates() = candidates; });
    // What the program started outlives the kill; a queue of a test running beside this one may
    // already have swept it, as this one would.
    queue = std::make_unique<ImportQueue>(std::move(parts));
    // The new queue ends it.
    EXPECT_TRUE(test::waitUntil([&] { return parentOf(left) == 0; }, 10s));
    // Both jobs are in the list as soon as the constructor returns, before either has started.
    ASSERT_EQ(queue->jobs().size(), 2);
    // The restored jobs start on the next turn of the event loop: not running yet is not the end.
    ASSERT_TRUE(test::waitUntil([&] {
        // A copy taken in each round. Both conditions are needed: running() is false before the
        // start, and finished() says nothing about the task that is just ending.
        const auto jobs = queue->jobs();
        return !queue->running() && std::all_of(jobs.begin(), jobs.end(), [](const auto& job) { return job.finished(); });
    }, 60s));
    ASSERT_EQ(queue->jobs().size(), 2);
    for (const ImportQueue::Job& job : queue->jobs())
        ASSERT_EQ(job.state.kind, Kind::done) << job.title.toStdString() << ": " << job.state.message.toStdString();
    // The link was queued under a title made from its host. The name of the downloaded file has
    // replaced it.
    EXPECT_EQ(queue->jobs()[1].title, QStringLiteral("Доклад"));
    EXPECT_EQ(library.item(*queue->jobs()[0].producedItem)->title, QStringLiteral("Разговор"));
    EXPECT_EQ(library.item(*queue->jobs()[1].producedItem)->title, QStringLiteral("Доклад"));
    // One request for each job, in the order they were queued. The video's is for the extracted
    // sound in the Imported folder, not for the .mov file.
    ASSERT_EQ(transcribed.size(), 2);
    EXPECT_TRUE(transcribed[0].contains(QStringLiteral("/Imported/Разговор-"))) << transcribed[0].toStdString();
    EXPECT_TRUE(transcribed[1].contains(QStringLiteral("/Downloads/"))) << transcribed[1].toStdString();
    const QStringList lines = journal();
    EXPECT_TRUE(lines.contains(QStringLiteral("состояние · очередь: вернул после перезапуска - 2")));
    // A queue made by a test running beside this one sweeps the same orphans, and may have ended
    // ours first (its end is asserted above); when this queue's sweep found any, it says how many.
    const QStringList swept = lines.filter(QStringLiteral("состояние · очередь: завершил оставшиеся программы - "));
    // One line at most, as the sweep is made once for a queue.
    ASSERT_LE(swept.size(), 1) << lines.join(u'\n').toStdString();
    if (!swept.isEmpty()) EXPECT_GE(swept.first().section(u' ', -1).toInt(), 1) << swept.first().toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("состояние · queue.audio.extracted job=") + upper(queue->jobs()[0].id)));
    // Both jobs are done and done jobs leave the file, so a third start would have nothing to
    // restore.
    EXPECT_TRUE(saved().isEmpty());
}

TEST(ImportRules, StageTextsFoldersTitlesAndCounts) {
    using State = ImportQueue::JobState;
    // The time is passed in, so the minutes of waiting do not depend on the clock of the machine.
    const QDateTime now(QDate(2026, 12, 17), QTime(12, 0));
    struct Stage {
        State state;
        QString text;
    };
    // A progress of exactly 0 means that nothing is known yet and gives no percentage, while 0.004
    // gives "0%". The share is cut and not rounded: 0.426 becomes 42 and not 43. Waiting for the
    // cloud shows minutes from the first full one, so 59 seconds show none and 60 show 1. A start
    // that lies ahead of now, as after a change of the clock, shows none either.
    for (const Stage& c : std::vector<Stage>{
             {{Kind::fetching, 0}, QStringLiteral("качаю звук по ссылке")},
             {{Kind::fetching, 0.004}, QStringLiteral("качаю звук по ссылке · 0%")},
             {{Kind::fetching, 1}, QStringLiteral("качаю звук по ссылке · 100%")},
             {{Kind::extracting, 0.426}, QStringLiteral("снимаю дорожку · 42%")},
             {{Kind::downloading, 0, {}, now.addSecs(-59)}, QStringLiteral("жду файл из облака")},
             {{Kind::downloading, 0, {}, now.addSecs(-60)}, QStringLiteral("жду файл из облака · 1 мин")},
             {{Kind::downloading, 0, {}, now.addSecs(120)}, QStringLiteral("жду файл из облака")},
             {{Kind::waiting}, QStringLiteral("в очереди")},
             {{Kind::transcribing}, QStringLiteral("расшифровываю")},
             {{Kind::voices}, QStringLiteral("разделяю голоса")},
             {{Kind::done}, QStringLiteral("готово")},
         })
        EXPECT_EQ(ImportQueue::stageText(c.state, now), c.text);

    ImportQueue::Job file;
    // No such file exists. The text is taken from the path alone: the name of the folder right
    // above the file, or the host in the case of a link.
    file.url = QUrl::fromLocalFile(QStringLiteral("/home/u/Встречи/план.m4a"));
    EXPECT_EQ(ImportQueue::folderText(file), QStringLiteral("Встречи"));
    ImportQueue::Job link;
    link.url = QUrl(QStringLiteral("https://rutube.ru/video/123/"));
    EXPECT_EQ(ImportQueue::folderText(link), QStringLiteral("rutube.ru"));

    // A number in front is cut off only when it looks like the time stamp of a download: ten
    // digits go, eight digits stay as a part of the name.
    for (const auto& [name, title] : std::vector<std::pair<QString, QString>>{
             {QStringLiteral("/d/1734445500-Interview.m4a"), QStringLiteral("Interview")},
             {QStringLiteral("/d/17344455-Interview.m4a"), QStringLiteral("17344455-Interview")},
             {QStringLiteral("/d/Interview.m4a"), QStringLiteral("Interview")}})
        EXPECT_EQ(ImportQueue::linkTitle(name), title);
    EXPECT_EQ(ImportQueue::linkJobTitle(QUrl(QStringLiteral("https://www.youtube.com/watch?v=1"))),
              QStringLiteral("Видео с youtube.com"));
    EXPECT_EQ(ImportQueue::linkJobTitle(QUrl(QStringLiteral("https://vk.com/video1"))), QStringLiteral("Видео с vk.com"));

    // Russian picks the word by the last digit, except that 11 to 14 take the third form. So 21
    // goes like 1 and 22 like 2, but 11 does not go like 1, and 112 is judged by its 12 and not by
    // its 2.
    for (const auto& [n, word] : std::vector<std::pair<int, QString>>{{1, QStringLiteral("файл")},
                                                                         {2, QStringLiteral("файла")},
                                                                         {5, QStringLiteral("файлов")},
                                                                         {11, QStringLiteral("файлов")},
                                                                         {21, QStringLiteral("файл")},
                                                                         {22, QStringLiteral("файла")},
                                                                         {112, QStringLiteral("файлов")}})
        EXPECT_EQ(ImportQueue::plural(n, QStringLiteral("файл"), QStringLiteral("файла"), QStringLiteral("файлов")), word)
            << n;

    // Only the name counts, as none of these files exist. Capitals in the extension make no
    // difference.
    for (const auto& [name, media] :
         std::vector<std::pair<QString, bool>>{{QStringLiteral("a.MOV"), true},
                                               {QStringLiteral("a.ts"), true},
                                               {QStringLiteral("a.mp3"), true},
                                               {QStringLiteral("a.m4a"), true},
                                               {QStringLiteral("a.flac"), true},
                                               {QStringLiteral("a.OGG"), true},
                                               {QStringLiteral("a.opus"), true},
                                               // A sound type by its name, which the decoder does not read.
                                               {QStringLiteral("a.mid"), false},
                                               {QStringLiteral("a.docx"), false},
                                               {QStringLiteral("a.png"), false},
                                               {QStringLiteral("a.unknownext"), false}})
        EXPECT_EQ(ImportQueue::canImport(name), media) << name.toStdString();
}

TEST(ImportRules, OnlyTheServicesDomainsAndTheirSubdomainsAreVideoLinks) {
    // The host must be one of the domains or end in a dot and the domain. "notvk.com" ends in
    // "vk.com" but without the dot, and "youtube.com.evil.example" only begins with a known name.
    // Capitals do not matter, as QUrl lowers the host. A file address has no host to compare,
    // whatever its path says.
    for (const auto& [address, video] : std::vector<std::pair<QString, bool>>{
             {QStringLiteral("https://www.youtube.com/watch?v=1"), true},
             {QStringLiteral("https://m.youtube.com/watch?v=1"), true},
             {QStringLiteral("https://YOUTU.BE/abc"), true},
             {QStringLiteral("https://vimeo.com/1"), true},
             {QStringLiteral("https://rutube.ru/video/1"), true},
             {QStringLiteral("https://vk.com/video-1_2"), true},
             {QStringLiteral("https://vkvideo.ru/video-1_2"), true},
             {QStringLiteral("https://youtube.com.evil.example/watch"), false},
             {QStringLiteral("https://notvk.com/video"), false},
             {QStringLiteral("https://myyoutube.com/x"), false},
             {QStringLiteral("file:///home/u/youtube.com"), false}})
        EXPECT_EQ(VideoLink::isVideoLink(QUrl(address)), video) << address.toStdString();
}

} // namespace

// The queue block's rows follow the queue row by row: each change touches only the rows it
// concerns, and the model never resets, whatever the change. Run again with SORVEL_TEST_SEED=<seed>.
TEST(ImportQueueRowsTest, EachChangeTouchesOnlyItsRowsAndTheModelNeverResets) {
    // Counts rows and not signals, so the numbers do not depend on how the model groups its
    // changes.
    struct Signals {
        int inserted = 0;
        int removed = 0;
        int changed = 0;
        int reset = 0;
    };
    ImportQueueRows model;
    Signals seen;
    // first and last are both included: rows 3 to 5 are 5 - 3 + 1 = 3 rows.
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&](auto, int first, int last) {
        seen.inserted += last - first + 1;
    });
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [&](auto, int first, int last) {
        seen.removed += last - first + 1;
    });
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&](const QModelIndex& from, const QModelIndex& to) {
        seen.changed += to.row() - from.row() + 1;
    });
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++seen.reset; });
    // Counted as a reset too, since a view may answer a changed layout by laying out all its rows
    // again.
    QObject::connect(&model, &QAbstractItemModel::layoutChanged, [&] { ++seen.reset; });
    // The title follows from the id, so two rows of one id differ only in what a case changes on
    // purpose.
    const auto row = [](int id, const QString& stage = QStringLiteral("в очереди")) {
        return ImportQueueRow{QString::number(id), QStringLiteral("Звонок %1").arg(id), stage, stage, false, false,
                              QStringLiteral("waveform")};
    };
    const auto batch = [&](int size) {
        QList<ImportQueueRow> rows;
        for (int id = 0; id < size; ++id)
            rows.append(row(id));
        return rows;
    };
    // Reads the ids through data() as a view would. The checks compare both this and rows(), so a
    // model that stores the right rows but serves others is noticed.
    const auto shown = [&] {
        QStringList ids;
        for (int i = 0; i < model.rowCount(); ++i)
            ids.append(model.data(model.index(i), ImportQueueRows::EntryRole).toMap().value(QStringLiteral("id")).toString());
        return ids;
    };
    const auto ids = [](const QList<ImportQueueRow>& rows) {
        QStringList list;
        for (const ImportQueueRow& row : rows)
            list.append(row.id);
        return list;
    };

    // From an empty model each row is new, and this first fill has to come as insertions and not
    // as a reset.
    model.update(batch(150));
    EXPECT_EQ(seen.inserted, 150);

    // change gets the rows the model has now and returns those it shall have. The three numbers
    // are rows touched on the way there.
    struct Case {
        const char* what;
        std::function<QList<ImportQueueRow>(QList<ImportQueueRow>)> change;
        int inserted;
        int removed;
        int changed;
    };
    // Each case starts from the rows the one before left. A job that moves counts as one row
    // removed and one inserted, and as no change, since the inserted row already has its new
    // contents. The rows between its old and new place must not be touched. An update with equal
    // rows must give no signal at all.
    const QList<Case> cases{
        {"the first job's step", [&](auto rows) { rows[0] = row(0, QStringLiteral("расшифровываю")); return rows; }, 0, 0, 1},
        {"the first job done goes below the rest", [&](auto rows) {
             ImportQueueRow done = rows.takeFirst();
             done.done = true;
             rows.append(done);
             return rows;
         }, 1, 1, 0},
        {"a finished job retried comes back above", [&](auto rows) {
             ImportQueueRow again = rows.takeLast();
             again.done = false;
             rows.insert(3, again);
             return rows;
         }, 1, 1, 0},
        {"a cancelled job", [&](auto rows) { rows.removeAt(40); return rows; }, 0, 1, 0},
        {"three more files", [&](auto rows) { rows.append({row(200), row(201), row(202)}); return rows; }, 3, 0, 0},
        {"nothing new", [&](auto rows) { return rows; }, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QList<ImportQueueRow> next = c.change(model.rows());
        // The counters are cleared after the next rows were worked out and right before the
        // update, so they hold this update alone.
        seen = {};
        model.update(next);
        EXPECT_EQ(shown(), ids(next));
        EXPECT_EQ(model.rows(), next);
        EXPECT_EQ(seen.inserted, c.inserted);
        EXPECT_EQ(seen.removed, c.removed);
        EXPECT_EQ(seen.changed, c.changed);
        EXPECT_EQ(seen.reset, 0);
    }

    // Any order and any mix of changes ends in the rows asked for.
    const quint32 seed = qEnvironmentVariableIsSet("SORVEL_TEST_SEED")
                             ? quint32(qEnvironmentVariableIntValue("SORVEL_TEST_SEED"))
                             : std::random_device{}();
    // Printed on each run, so that a failing sequence can be repeated by setting the variable to
    // this number.
    std::cout << "seed " << seed << std::endl;
    std::mt19937 random(seed);
    // Each round starts from the rows the last one ended with, so an error that stays hidden at
    // first can still show in a later round.
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(testing::Message() << "seed " << seed << ", round " << round);
        QList<ImportQueueRow> next = model.rows();
        std::shuffle(next.begin(), next.end(), random);
        // Cuts the shuffled list to a random length, which takes away a random choice of rows; 0
        // is possible and empties the model.
        next.resize(std::uniform_int_distribution<qsizetype>(0, next.size())(random));
        // Adds up to five rows at random places. Their ids cannot repeat: a round has ten numbers
        // to itself and uses 1 to 5 of them, so round 3 with added = 2 gives 1032. The ids from
        // the cases above stay below 1000.
        for (int added = std::uniform_int_distribution<int>(0, 5)(random); added > 0; --added)
            next.insert(std::uniform_int_distribution<qsizetype>(0, next.size())(random), row(1000 + round * 10 + added));
        // Changes the contents of a row in the same update that moves, removes and inserts others,
        // so the model has to combine the kinds of change.
        if (!next.isEmpty()) next[0].stage = QStringLiteral("разделяю голоса");
        seen = {};
        model.update(next);
        // Fatal, unlike the checks of the cases above: the later rounds would start from wrong
        // rows and only repeat the first error.
        ASSERT_EQ(shown(), ids(next));
        ASSERT_EQ(model.rows(), next);
        EXPECT_EQ(seen.reset, 0);
    }
}

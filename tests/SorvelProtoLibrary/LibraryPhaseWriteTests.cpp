// A processing phase is written on the writing thread while its caller waits and the main thread
// goes on: the caller goes on only once the phase is on disk; a failed write puts back only what
// the call changed and still holds it, whatever ran meanwhile, before any later write takes its
// state; and a write made at once in between stands for the waiting one and gives its outcome.

#include "LibraryFixture.h"
#include "SorvelProto/Library/LibraryWriter.h"
#include "support/EventLoop.h"
#include "support/RunTask.h"

#include <QObject>
#include <functional>
#include <future>
#include <gtest/gtest.h>

namespace sorvel::proto {
namespace {

using test::LibraryTest;

// Holds the writing thread until released: saves asked for meanwhile wait behind it. Its end runs
// on the main thread just before the next save takes its state.
class WriterHold {
public:
    explicit WriterHold(std::function<void()> ended = {}) {
        LibraryWriter::shared().request(
            &m_owner, [held = m_released]() -> LibraryWriter::Work { return [held] { held.wait(); }; },
            [ended = std::move(ended)](std::exception_ptr) {
                if (ended) ended();
            });
    }
    ~WriterHold() { release(); }
    void release() {
        if (std::exchange(m_releasedOnce, true)) return;
        m_release.set_value();
    }

private:
    QObject m_owner;
    std::promise<void> m_release;
    std::shared_future<void> m_released = m_release.get_future().share();
    bool m_releasedOnce = false;
};

// A call under way, its outcome filled once it ends.
struct Running {
    std::shared_ptr<test::Outcome<bool>> outcome = std::make_shared<test::Outcome<bool>>();
    QCoro::Task<> task;

    explicit Running(QCoro::Task<> call)
        : task(test::capture(test::detail::finished(std::move(call)), outcome)) {}
    [[nodiscard]] bool done() const { return outcome->done; }
    [[nodiscard]] bool failed() const { return outcome->done && outcome->error; }
};

QCoro::Task<> toPhase(Library& library, int id, ProcessingPhase phase) {
    RecordProcessingState state = *library.processingState(id);
    const QUuid attempt = *state.attemptID;
    state.phase = phase;
    state.progress = phase == ProcessingPhase::finalizing ? 1.0 : 0.0;
    auto writing = library.updateProcessing(state, id, attempt);
    co_await writing;
}

const LibraryStore::SavedItem* onDisk(const LibraryStore::Loaded& loaded, int id) {
    for (const LibraryStore::SavedItem& item : loaded.items)
        if (item.id == id) return &item;
    return nullptr;
}

LibraryStore::Loaded loadedFile() {
    const LibraryStore::Read read = LibraryStore::load();
    const auto* loaded = std::get_if<LibraryStore::Loaded>(&read);
    EXPECT_TRUE(loaded) << "the file reads whole";
    return loaded ? *loaded : LibraryStore::Loaded{};
}

std::optional<ProcessingPhase> phaseOnDisk(const LibraryStore::Loaded& loaded, int id) {
    const auto* item = onDisk(loaded, id);
    return item && item->processing ? std::optional(item->processing->phase) : std::nullopt;
}

class LibraryPhaseWriteTest : public LibraryTest {
protected:
    int begun(Library& library, const QString& session) {
        return test::runTask(library.beginProcessing(ProcessingIdentity::recording(session), session,
                                                     manual.now(), 30, QStringLiteral("/a/") + session,
                                                     QStringLiteral("linux"), {}, {}));
    }
};

// Each step runs after the failing write took its state and before its outcome came back.
TEST_F(LibraryPhaseWriteTest, AFailedPhaseWritePutsBackOnlyItsOwnChangeWhateverRanMeanwhile) {
    struct Case {
        const char* name;
        // What the main thread does meanwhile; b is another record being processed.
        std::function<void(Library&, int a, int b, std::optional<Running>& other)> meanwhile;
        // Memory and the next good file once the failure came back.
        std::function<void(Library&, const LibraryStore::Loaded&, int a, int b,
                           const std::optional<Running>& other)>
            expect;
    };
    const std::vector<Case> cases = {
        {"the same record renamed",
         [](Library& library, int a, int, std::optional<Running>&) {
             ASSERT_TRUE(library.rename(a, QStringLiteral("Переименована")));
         },
         [](Library& library, const LibraryStore::Loaded& disk, int a, int, const std::optional<Running>&) {
             ASSERT_TRUE(library.item(a));
             EXPECT_EQ(library.item(a)->title, QStringLiteral("Переименована")) << "the rename stays";
             EXPECT_EQ(library.item(a)->badge, ItemBadge::working(-1));
             EXPECT_EQ(library.processingState(a)->phase, ProcessingPhase::pending);
             ASSERT_TRUE(onDisk(disk, a));
             EXPECT_EQ(onDisk(disk, a)->title, QStringLiteral("Переименована"));
             EXPECT_EQ(phaseOnDisk(disk, a), ProcessingPhase::pending);
         }},
        {"the record removed",
         [](Library& library, int a, int, std::optional<Running>&) { ASSERT_TRUE(library.remove(a)); },
         [](Library& library, const LibraryStore::Loaded& disk, int a, int, const std::optional<Running>&) {
             EXPECT_FALSE(library.item(a)) << "it stays removed";
             EXPECT_FALSE(library.processingState(a));
             EXPECT_FALSE(onDisk(disk, a));
         }},
        {"another record's phase asked for",
         [](Library& library, int, int b, std::optional<Running>& other) {
             other.emplace(toPhase(library, b, ProcessingPhase::transcribing));
         },
         [](Library& library, const LibraryStore::Loaded& disk, int a, int b,
            const std::optional<Running>& other) {
             ASSERT_TRUE(other);
             ASSERT_TRUE(test::waitUntil([&] { return other->done(); }));
             EXPECT_FALSE(other->failed()) << "written after the failed one, on a good disk";
             EXPECT_EQ(library.processingState(b)->phase, ProcessingPhase::transcribing);
             EXPECT_EQ(library.processingState(a)->phase, ProcessingPhase::pending);
             EXPECT_EQ(phaseOnDisk(disk, b), ProcessingPhase::transcribing);
             EXPECT_EQ(phaseOnDisk(disk, a), ProcessingPhase::pending) << "not the change that failed";
         }},
    };
    Library library(manual.clock());
    QObject context;
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int a = begun(library, QStringLiteral("A%1").arg(++round));
        const int b = begun(library, QStringLiteral("B%1").arg(round));
        library.flush();
        const QByteArray before = libraryBytes();

        std::optional<Running> other;
        std::unique_ptr<WriterHold> behind;
        bool stepped = false;
        // What A holds when the turn after the failed write comes, as any save then would take it.
        std::optional<std::optional<ProcessingPhase>> taken;
        QObject next;
        std::optional<test::WriteFailure> full;
        WriterHold first([&] {
            // Posted before the failing write even starts, so it runs before that write's outcome.
            QMetaObject::invokeMethod(
                &context,
                [&] {
                    LibraryWriter::shared().request(
                        &next,
                        [&]() -> LibraryWriter::Work {
                            taken = library.processingState(a)
                                        ? std::optional(library.processingState(a)->phase)
                                        : std::nullopt;
                            return [] {};
                        },
                        [](std::exception_ptr) {});
                    // The next write waits until the disk is good again.
                    behind = std::make_unique<WriterHold>();
                    c.meanwhile(library, a, b, other);
                    stepped = true;
                },
                Qt::QueuedConnection);
        });
        Running phase(toPhase(library, a, ProcessingPhase::transcribing));
        EXPECT_EQ(library.processingState(a)->phase, ProcessingPhase::transcribing) << "in memory at once";
        full.emplace();
        first.release();
        ASSERT_TRUE(test::waitUntil([&] { return phase.done(); }));
        EXPECT_TRUE(stepped);
        ASSERT_TRUE(taken);
        EXPECT_NE(*taken, ProcessingPhase::transcribing) << "put back before the next turn took its state";
        EXPECT_TRUE(phase.failed()) << "the caller sees the write's error";
        EXPECT_TRUE(libraryBytes() == before) << "the failed write left the old file";
        EXPECT_TRUE(library.storeFailure()->startsWith(QStringLiteral("Библиотека не сохранилась: ")));
        full.reset();
        ASSERT_TRUE(behind);
        behind->release();
        library.flush();
        c.expect(library, loadedFile(), a, b, other);
        EXPECT_FALSE(library.storeFailure());
        expectDiskMatches(library);
    }
}

// A write made at once while a phase write waits stands for it: both end, and the phase's caller
// gets that write's outcome, by a queued call rather than inside the edit.
TEST_F(LibraryPhaseWriteTest, AnEditWrittenAtOnceGivesAWaitingPhaseItsOutcome) {
    Library library(manual.clock());
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "the edit's write fails" : "the edit's write succeeds");
        const int a = begun(library, fails ? QStringLiteral("F-A") : QStringLiteral("S-A"));
        const int b = begun(library, fails ? QStringLiteral("F-B") : QStringLiteral("S-B"));
        library.flush();
        const QByteArray before = libraryBytes();
        WriterHold hold;
        Running phase(toPhase(library, a, ProcessingPhase::transcribing));
        // Released, its end not yet delivered: the phase's save still waits.
        hold.release();
        const SorvelLink::Digest digest{QStringLiteral("Итог"), {}, {}, {}, {}, {}, {}};
        {
            std::optional<test::WriteFailure> full;
            if (fails) full.emplace();
            if (fails)
                EXPECT_ANY_THROW(library.storeSummary(digest, b));
            else
                EXPECT_NO_THROW(library.storeSummary(digest, b));
            EXPECT_FALSE(phase.done()) << "the waiting caller goes on later, not inside the edit";
        }
        ASSERT_TRUE(test::waitUntil([&] { return phase.done(); }));
        EXPECT_EQ(phase.failed(), fails);
        const LibraryStore::Loaded disk = loadedFile();
        if (fails) {
            EXPECT_TRUE(libraryBytes() == before);
            EXPECT_EQ(library.processingState(a)->phase, ProcessingPhase::pending);
            EXPECT_EQ(library.item(a)->badge, ItemBadge::working(-1));
        } else {
            EXPECT_EQ(phaseOnDisk(disk, a), ProcessingPhase::transcribing);
            ASSERT_TRUE(onDisk(disk, b));
            EXPECT_TRUE(onDisk(disk, b)->summary);
        }
        library.flush();
        // The next good write, which the failed case needs to agree with memory again.
        library.rename(b, QStringLiteral("Дальше"));
        library.flush();
        expectDiskMatches(library);
    }
}

// The caller goes on only once its phase is stored: a look at the file right after each call
// returns finds it there.
TEST_F(LibraryPhaseWriteTest, ThePhaseIsOnDiskWhenTheCallReturns) {
    LibraryHooks::shared().attachMarks = [](const QList<int>&, int) {};
    Library library(manual.clock());
    // A file of some size, so that a write takes a while on the writing thread.
    for (int i = 0; i < 200; ++i)
        library.addText(QStringLiteral("Заметка %1: ").arg(i) + QString(400, QLatin1Char('x')));
    library.flush();
    int id = 0;
    QUuid attempt;
    const QList<Turn> lines = {{freshID(), Voice::me(), Voice::me().name, std::nullopt,
                                QStringLiteral("Итог"), QStringLiteral("00:00")}};
    const auto processing = [&](const LibraryStore::Loaded& disk) { return phaseOnDisk(disk, id); };
    struct Step {
        const char* name;
        std::function<QCoro::Task<>()> call;
        std::function<void(const LibraryStore::Loaded&)> expect;
    };
    const std::vector<Step> steps = {
        {"begun",
         [&]() -> QCoro::Task<> {
             auto beginning = library.beginProcessing(
                 ProcessingIdentity::importJob(QStringLiteral("D")), QStringLiteral("Новая"), manual.now(),
                 60, QStringLiteral("/d/a.m4a"), QStringLiteral("linux"), {2}, {});
             id = co_await beginning;
             attempt = *library.processingState(id)->attemptID;
         },
         [&](const LibraryStore::Loaded& disk) { EXPECT_EQ(processing(disk), ProcessingPhase::pending); }},
        {"transcribing", [&] { return toPhase(library, id, ProcessingPhase::transcribing); },
         [&](const LibraryStore::Loaded& disk) {
             EXPECT_EQ(processing(disk), ProcessingPhase::transcribing);
         }},
        {"finalizing", [&] { return toPhase(library, id, ProcessingPhase::finalizing); },
         [&](const LibraryStore::Loaded& disk) { EXPECT_EQ(processing(disk), ProcessingPhase::finalizing); }},
        {"completed", [&] { return library.completeProcessing(id, attempt, lines, {}); },
         [&](const LibraryStore::Loaded& disk) {
             ASSERT_TRUE(onDisk(disk, id));
             EXPECT_FALSE(onDisk(disk, id)->processing);
             EXPECT_EQ(onDisk(disk, id)->turns.size(), 1);
         }},
        {"marks handed over", [&] { return library.commitPendingAttachments(id); },
         [&](const LibraryStore::Loaded& disk) {
             ASSERT_TRUE(onDisk(disk, id));
             EXPECT_FALSE(onDisk(disk, id)->pendingMarks);
         }},
        {"audio dropped", [&] { return library.dropAudio(id); },
         [&](const LibraryStore::Loaded& disk) {
             ASSERT_TRUE(onDisk(disk, id));
             EXPECT_FALSE(onDisk(disk, id)->audioPath);
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const auto callAndLook = [&]() -> QCoro::Task<LibraryStore::Loaded> {
            auto calling = step.call();
            co_await calling;
            co_return loadedFile();
        };
        step.expect(test::runTask(callAndLook()));
    }
    library.flush();
    expectDiskMatches(library);
}

} // namespace
} // namespace sorvel::proto

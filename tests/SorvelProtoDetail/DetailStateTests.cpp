// The open record's state follows the library: a change of its own record, its removal or a new
// transcript tells the page, and another record's change, an import's steps among them, does not.

#include "../SorvelProtoLibrary/LibraryFixture.h"
#include "Detail/DetailState.h"
#include "DetailFixture.h"
#include "support/LibraryTask.h"

#include <QSignalSpy>
#include <functional>
#include <gtest/gtest.h>

using namespace sorvel;
using namespace sorvel::proto;

namespace {

// Holds one DetailState on an open record while a table of library changes runs, and checks after
// each whether itemChanged came and which title is then read. The cases share one library and run
// in order, so each starts from what the earlier ones left: the open record is renamed before it
// is removed, and the other record is already gone by then.
class DetailStateTest : public test::LibraryTest {};

TEST_F(DetailStateTest, TellsThePageOfItsOwnRecordsChangesAndNotOfOthers) {
    Library& library = Library::shared();
    const QString audio = folder() + QStringLiteral("/open/mixed.wav");
    const int open = test::planningMeeting(library, QStringLiteral("open"), audio);
    const int other = test::planningMeeting(library, QStringLiteral("other"), audio);
    const int importing = sorvel::test::written(library.beginProcessing(
        test::freshRecording(library, QStringLiteral("importing")), QStringLiteral("Звонок 001"),
        QDateTime::currentDateTime(), 1, audio, QStringLiteral("linux"), {}, {}));
    const QUuid attempt = test::processingAttempt(library, importing);

    DetailState state;
    state.setItemID(open);
    ASSERT_EQ(state.title(), QStringLiteral("Планёрка"));

    struct Case {
        const char* what;
        std::function<void()> change;
        bool told;
        QString title;
    };
    // The dereference relies on beginProcessing above having given this record a state. The
    // progress case changes this copy through its reference capture and writes it back under the
    // attempt read above.
    RecordProcessingState step = *library.processingState(importing);
    const std::vector<Case> cases{
        {"another record renamed", [&] { library.rename(other, QStringLiteral("Ретро")); }, false,
         QStringLiteral("Планёрка")},
        {"an import's progress step",
         [&] {
             step.phase = ProcessingPhase::transcribing;
             step.progress = 0.4;
             sorvel::test::written(library.updateProcessing(step, importing, attempt));
         },
         false, QStringLiteral("Планёрка")},
        {"a new record", [&] { library.addText(QStringLiteral("Заметка с созвона")); }, false,
         QStringLiteral("Планёрка")},
        {"another record removed", [&] { library.remove(other); }, false, QStringLiteral("Планёрка")},
        {"its own record renamed", [&] { library.rename(open, QStringLiteral("Планёрка отдела")); }, true,
         QStringLiteral("Планёрка отдела")},
        {"its own record removed", [&] { library.remove(open); }, true, QString()},
    };
    for (const Case& c : cases) {
        // A new spy each round, connected before the change, sees only that case's signals.
        QSignalSpy told(&state, &DetailState::itemChanged);
        c.change();
        // Only whether the page was told is compared, so two signals for one rename pass as well
        // as one.
        EXPECT_EQ(!told.isEmpty(), c.told) << c.what;
        EXPECT_EQ(state.title(), c.title) << c.what;
    }
    library.flush();
}

} // namespace

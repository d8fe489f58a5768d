// The record screen in the real window: playing and following the spoken turn, the title, the
// menu's actions and the copy. The window's QML modules are imported here for every window test
// of this executable.

#include "Account/AuthState.h"
#include "DetailWindowFixture.h"
#include "Detail/DetailState.h"
#include "Detail/ScrollTracker.h"
#include "Detail/TranscriptEdit.h"
#include "Detail/TranscriptModel.h"
#include "Diagnostics/ConsentState.h"
#include "Journal/Trace.h"
#include "Library/Export.h"
#include "Library/ExportPanels.h"
#include "Library/Library.h"
#include "Library/LibraryHooks.h"
#include "Library/LibraryStore.h"
#include "Playback/Playback.h"
#include "RootState/AppState.h"
#include "Services/FileManagerReveal.h"
#include "Shell/ProtoApp.h"
#include "SorvelStorage/UserDefaults.h"
#include "SorvelWhisper/WhisperRuntimeConfiguration.h"
#include "WhisperFixture.h"
#include "support/DBusBusFixture.h"
#include "support/EventLoop.h"
#include "support/SceneItems.h"
#include "support/PulseAudioFixture.h"
#include "support/TestHome.h"
#include "support/Tone.h"
#include "support/XvfbDisplay.h"

#include <QClipboard>
#include <QDir>
#include <QDesktopServices>
#include <QFileInfo>
#include <QDBusConnection>
#include <QFile>
#include <QPointer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QProcess>
#include <QTest>
#include <QWheelEvent>
#include <functional>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

// Drives the record window with mouse, key and wheel events and checks the outcome where it lands:
// the player, the shared library and its file, the clipboard, an exported file, a private session
// bus. The cases on DetailWindowTest find the record already opened by its constructor and return
// at once when here is false, because that process only waits for the one running the body. Scene
// items are found by name, and settle() gives the window time to react between steps. One case
// starts this executable again on an X server.
Q_IMPORT_QML_PLUGIN(Sorvel_DesignSystemPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_ProtoPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_JournalPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_PlaybackPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_RecordsPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_PeoplePlugin)

using namespace sorvel;
using namespace sorvel::proto;

// The desktop's file manager on the private bus, keeping what it was asked to show.
class RecordFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // One entry per call, so an empty list means the file manager was never asked.
    QList<QStringList> shown;

public Q_SLOTS:
    // The exported slot's name and argument types form the D-Bus method, here an array of strings
    // and a string, so changing either would leave callers without a match. The second argument is
    // the startup id, which the test has no use for.
    void ShowItems(const QStringList& uris, const QString&) { shown.append(uris); }
};

using test::DetailWindowTest;

// The turns start at 0, 3 and 6 seconds, and the numbers below follow from that: at 3.3 s the
// second turn, row 1, is being spoken, and the time button of row 2 leads to 6 s.
TEST_F(DetailWindowTest, PlayingHighlightsTheSpokenTurnAndATimeButtonSeeksThere) {
    if (!here) return;
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(shown(QStringLiteral("detailScreen")));
    ASSERT_TRUE(test::waitUntil([] { return Playback::shared().stateKind() == Playback::Ready; }));
    ASSERT_TRUE(shown(QStringLiteral("detail.playerBar")));
    EXPECT_EQ(item(QStringLiteral("playbackBar.total"))->property("text").toString(), "00:10");
    TranscriptModel* model = rows();
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->rowCount(), 3);
    // The fixture's hook returns one mark at second 4. That lies between the turns at 3 and 6, so
    // row 1 carries it.
    EXPECT_EQ(model->data(model->index(1), TranscriptModel::ImportantAtRole).toString(), "00:04");
    // The fixture drops two fragments, one with a known filler's text and one with no text, and
    // each has to land in its own list.
    EXPECT_EQ(model->inventedRows().size(), 1);
    EXPECT_EQ(model->withoutTextRows().size(), 1);

    click(QStringLiteral("playbackBar.toggle"));
    ASSERT_TRUE(test::waitUntil([] { return Playback::shared().position() >= 3.3; }, std::chrono::seconds(8)));
    // Held there, so the position the row is compared with stays put.
    Playback::shared().pause();
    settle();
    const double at = Playback::shared().position();
    ASSERT_EQ(model->speaking(), 1) << at;
    // The span is a pair of start and end in seconds. The 0.2 s slack on both sides allows for a
    // position read slightly apart from the moment the row was chosen.
    const auto& span = model->prepared().bounds.at(model->speaking());
    EXPECT_LE(span.first, at + 0.2);
    EXPECT_GT(span.second, at - 0.2) << "the highlighted row's span holds the position";

    click(QStringLiteral("detail.turn.2.time"));
    ASSERT_TRUE(test::waitUntil([] { return Playback::shared().position() >= 6; }));
    // The upper bound shows that playback started near the turn's beginning. The player was paused
    // before the click, so the playing state checked next comes from the button.
    EXPECT_LT(Playback::shared().position(), 8);
    EXPECT_TRUE(Playback::shared().playing()) << "a time button plays from there";
}

TEST_F(DetailWindowTest, TheSpokenRowStaysInViewUnlessTheUserHasJustScrolled) {
    if (!here) return;
    ASSERT_NE(window, nullptr);
    // Thirty turns of a second each: far taller than the window.
    const QString longAudio = home.path() + QStringLiteral("/Recordings/S-long/mixed.wav");
    QDir().mkpath(QFileInfo(longAudio).absolutePath());
    test::Tone{440, 30, 48000, 1, 0.2}.writeWav(longAudio);
    QList<Turn> lines;
    // Each line's time is padded to two digits, so second 7 becomes "00:07". With starts one
    // second apart, playback reaches a new row about every second, which keeps the waits below
    // short.
    for (int second = 0; second < 30; ++second)
        lines.append({freshID(), Voice::me(), Voice::me().name, std::nullopt,
                      QStringLiteral("Реплика номер %1, и в ней несколько слов подряд").arg(second),
                      QStringLiteral("00:%1").arg(second, 2, 10, QLatin1Char('0'))});
    const int longID = test::finishedRecording(Library::shared(), QStringLiteral("S-long"), QStringLiteral("Длинная"),
                                               QDateTime::currentDateTime(), 30, longAudio, lines);
    AppState::shared().openItem(longID, Filter::all);
    // The fixture's own record may already have made the player Ready, so the item id is compared
    // too. Without it the wait could end on the earlier recording.
    ASSERT_TRUE(test::waitUntil([&] {
        return Playback::shared().stateKind() == Playback::Ready && Playback::shared().stateItemID() == longID;
    }));
    settle();
    QQuickItem* list = item(QStringLiteral("detail.transcript"));
    ASSERT_NE(list, nullptr);
    auto* follow = list->findChild<TranscriptFollow*>();
    ASSERT_NE(follow, nullptr);
    // The quiet time after a scroll is read on a clock the test holds still.
    const auto still = std::chrono::steady_clock::now();
    // With the clock stopped, no time passes after a scroll however long the test itself takes, so
    // the quiet time cannot run out by accident.
    follow->now = [still] { return still; };
    // A row counts as in view only when both its edges lie inside the list, give or take a pixel.
    // In a list 500 high, a turn from 460 to 520 is not in view. A row whose item does not exist
    // or is hidden counts as out of view too.
    const auto inView = [&](int row) {
        QQuickItem* turn = item(QStringLiteral("detail.turn.%1").arg(row));
        if (!turn || !turn->isVisible()) return false;
        const QRectF box = turn->mapRectToItem(list, QRectF(0, 0, turn->width(), turn->height()));
        return box.top() >= -1 && box.bottom() <= list->height() + 1;
    };
    // Row 20 has to start out of view, or the check after playTurn would pass without any
    // scrolling.
    ASSERT_FALSE(inView(20));

    Playback::shared().playTurn(20);
    // Playback goes on during the wait, so the spoken row may already be 21 when the view arrives.
    EXPECT_TRUE(test::waitUntil([&] { return inView(20) || inView(21); }, std::chrono::seconds(8)))
        << "the spoken row is scrolled into view";

    // The user scrolls back to the start: the rows spoken meanwhile leave the view alone.
    const QPointF over = list->mapToScene(QPointF(list->width() / 2, list->height() / 2));
    // A positive angle scrolls towards the start, and 120 units are one step of a common wheel, so
    // each event is worth five steps. The loop stops near the top, and the limit of 40 keeps it
    // from running on if the list does not move.
    for (int notch = 0; notch < 40 && list->property("contentY").toDouble() > 1; ++notch) {
        QWheelEvent wheel(over, window->mapToGlobal(over), QPoint(), QPoint(0, 120 * 5), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QGuiApplication::sendEvent(window, &wheel);
        test::spin(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(inView(0));
    const TranscriptModel* model = rows();
    ASSERT_NE(model, nullptr);
    const int spokenThen = model->speaking();
    // The view staying put proves something only after another row has been spoken, since that is
    // when following would move it. The settle() that follows leaves time for such a move to show.
    ASSERT_TRUE(test::waitUntil([&] { return model->speaking() > spokenThen; }, std::chrono::seconds(8)));
    settle();
    EXPECT_TRUE(inView(0)) << "reading elsewhere is not taken away";

    // Once the quiet time is over, the next spoken row is followed again.
    follow->now = [still] { return still + TranscriptFollow::quietTime; };
    const int spokenNow = model->speaking();
    ASSERT_TRUE(test::waitUntil([&] { return model->speaking() > spokenNow; }, std::chrono::seconds(8)));
    // The spoken row is read again on every poll, because playback may pass to the next one while
    // the view is still moving.
    EXPECT_TRUE(test::waitUntil([&] { return inView(model->speaking()); }));
    Playback::shared().pause();
}

// The window resized while records open and the add screen comes and goes: each route change swaps
// the work area's page and the sidebar's entries while the layouts are being laid out anew. Run by
// the next test on a real X server, where the layouts' passes come as a user meets them.
TEST_F(DetailWindowTest, DISABLED_ResizingWhileRecordsOpenLaysOutWithoutACrash) {
    if (!here) return;
    ASSERT_NE(window, nullptr);
    const QString otherAudio = home.path() + QStringLiteral("/Recordings/S-other/mixed.wav");
    QDir().mkpath(QFileInfo(otherAudio).absolutePath());
    test::Tone{330, 4, 48000, 1, 0.2}.writeWav(otherAudio);
    const int other = test::finishedRecording(
        Library::shared(), QStringLiteral("S-other"), QStringLiteral("Созвон"), QDateTime::currentDateTime(), 4,
        otherAudio, {{freshID(), Voice::me(), Voice::me().name, std::nullopt, QStringLiteral("Коротко"), "00:00"}});
    // Each round takes two sizes and two waits from these tables at different offsets. Round 3
    // sets 760 by 560, waits 40 ms, then sets 1400 by 900 and waits 5 ms. The short waits let a
    // second resize arrive while the first is still being laid out.
    const QSize sizes[] = {{1400, 900}, {900, 640}, {1180, 760}, {760, 560}, {1600, 1000}};
    const int waits[] = {0, 5, 16, 40, 120};
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        // Every fifth round shows the add screen, and the others pick a record by parity. Five is
        // odd, so a size met with one record in round 0 is met with the other in round 5.
        if (round % 5 == 4)
            AppState::shared().show(QStringLiteral("add"));
        else
            AppState::shared().openItem(round % 2 ? other : id, Filter::all);
        window->resize(sizes[round % 5]);
        test::spin(std::chrono::milliseconds(waits[round % 5]));
        window->resize(sizes[(round + 2) % 5]);
        test::spin(std::chrono::milliseconds(waits[(round + 3) % 5]));
    }
    // The last round, 39, leaves the add screen open, so the record is opened again before the
    // checks.
    AppState::shared().openItem(id, Filter::all);
    window->resize(1400, 900);
    settle();
    EXPECT_TRUE(test::waitUntil([&] { return shown(QStringLiteral("detailScreen")); }));
    EXPECT_TRUE(shown(QStringLiteral("detail.transcript")));
}

// Starts this same executable as a child that runs only the disabled case above, with the xcb
// platform on a virtual display. A crash of the window then ends the child, and this test can
// still report it with the child's output.
TEST(DetailWindowOnX11, ResizingWhileRecordsOpenLaysOutWithoutACrash) {
    const test::TestHome home;
    test::XvfbDisplay display;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display.display());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess child;
    child.setProcessEnvironment(environment);
    // GoogleTest skips names that begin with DISABLED_ even when the filter selects them, so both
    // arguments are needed. The filter repeats the test's full name and has to change along with
    // it.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=DetailWindowTest.DISABLED_ResizingWhileRecordsOpenLaysOutWithoutACrash")});
    ASSERT_TRUE(child.waitForFinished(240'000));
    const QByteArray said = child.readAllStandardOutput() + child.readAllStandardError();
    // The exit status is checked besides the code, because a crashed process has no meaningful
    // exit code.
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << said.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << said.toStdString();
    // A filter that matches nothing still ends with code 0 by default. This line of output proves
    // that the one test really ran.
    EXPECT_TRUE(said.contains("[  PASSED  ] 1 test")) << said.toStdString();
}

// Clicking elsewhere commits the typed title, and one undo restores the old one. Both are checked
// in memory and in the library's file, which libraryFile() reads after a flush.
TEST_F(DetailWindowTest, ATitleTypedAndATabClickedIsStoredAndUndoBringsTheOldOneBack) {
    if (!here) return;
    ASSERT_NE(window, nullptr);
    const std::optional<QPoint> title = restingCentreOf(QStringLiteral("detail.title"));
    ASSERT_TRUE(title);
    QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, *title);
    ASSERT_TRUE(test::waitUntil([&] { return shown(QStringLiteral("detail.titleField")); }));
    settle();
    // Nothing is cleared first, yet the stored title must equal just these words, so the field has
    // to open with the old title selected.
    type(QStringLiteral("Бюджет на год"));
    click(QStringLiteral("detail.tab.summary"));
    EXPECT_EQ(AppState::shared().tab(), DetailTab::summary);
    EXPECT_FALSE(shown(QStringLiteral("detail.titleField")));
    EXPECT_EQ(Library::shared().item(id)->title, "Бюджет на год");
    EXPECT_TRUE(libraryFile().contains("Бюджет на год"));
    AppState::shared().undo();
    settle();
    EXPECT_EQ(Library::shared().item(id)->title, "Планёрка");
    EXPECT_FALSE(libraryFile().contains("Бюджет на год"));
}

TEST_F(DetailWindowTest, ClicksInsideTheTitleFieldKeepTheRenameAndEscapeDropsIt) {
    if (!here) return;
    ASSERT_NE(window, nullptr);
    AppState::shared().startRename();
    settle();
    ASSERT_TRUE(shown(QStringLiteral("detail.titleField")));
    type(QStringLiteral("Другое"));
    // This click lands on the field itself, unlike the tab click in the test before, which ends
    // the editing and stores the title.
    click(QStringLiteral("detail.titleField"));
    EXPECT_TRUE(shown(QStringLiteral("detail.titleField"))) << "a click inside keeps editing";
    QTest::keyClick(window, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(shown(QStringLiteral("detail.titleField")));
    EXPECT_EQ(Library::shared().item(id)->title, "Планёрка");
}

TEST_F(DetailWindowTest, SavingAsSubtitlesWritesTheExportsBytes) {
    if (!here) return;
    ASSERT_NE(window, nullptr);
    const QString path = home.path() + QStringLiteral("/out.srt");
    QString proposed;
    // Takes the place of the save dialog: it notes the proposed name and answers with a fixed
    // path. It captures locals by reference, so it may only be called while this test's body is
    // running.
    ExportPanels::shared().saveFile = [&](QString name) -> QCoro::Task<std::optional<QString>> {
        proposed = name;
        co_return path;
    };
    choose(QStringLiteral("srt"));
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(path); }));
    EXPECT_EQ(proposed, "Планёрка.srt");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const Item record = *Library::shared().item(id);
    // The expected bytes come from the same Export::document, so this checks that the menu passes
    // the right format, title, turns and marks and writes the result unchanged. It does not check
    // the subtitle format itself.
    EXPECT_EQ(file.readAll(), Export::document(Export::Format::srt, record.title, Library::shared().turns(id),
                                               Export::marks(id), id)
                                  .toUtf8());
}

TEST_F(DetailWindowTest, TheMenuRevealsTheFileThroughTheFileManagerOrOpensItsFolder) {
    if (!here) return;
    ASSERT_NE(window, nullptr);
    test::DBusBusFixture buses;
    RecordFileManager manager;
    QDBusConnection service = buses.connect(buses.sessionAddress(), QStringLiteral("file-manager"));
    // The object is registered before the name is claimed, so whoever finds the name on the bus
    // also finds the object behind it.
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                       QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    ASSERT_NE(state(), nullptr);
    state()->setBus(buses.session());
    choose(QStringLiteral("reveal"));
    ASSERT_TRUE(test::waitUntil([&] { return !manager.shown.isEmpty(); }));
    EXPECT_EQ(manager.shown.first(), QStringList{QUrl::fromLocalFile(audio).toString()});
    EXPECT_TRUE(opened.isEmpty());

    // With the name gone nobody answers ShowItems, and the page has to fall back to opening the
    // folder. The fixture's opener records that URL: for a file in Recordings/S-detail it is that
    // folder, not the file.
    service.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    choose(QStringLiteral("reveal"));
    ASSERT_TRUE(test::waitUntil([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened.first(), QUrl::fromLocalFile(QFileInfo(audio).absolutePath()));
}

// Fault mended: "Расшифровать заново" called a hook nothing filled, so the item did nothing. It
// now transcribes the record again under an attempt of its own, and the items whose owners are
// not built (read-aloud, the memory) are not offered.
TEST_F(DetailWindowTest, RetranscribingFromTheMenuReplacesTheLinesUnderANewAttempt) {
    if (!here) return;
    ASSERT_NE(window, nullptr);
    test::WhisperMirror whisperMirror{test::whisperSteadyFixtureDirectory()};
    {
        const auto defaults = UserDefaults::standard();
        // The manifest address has to be in the defaults before the menu item is chosen, so that
        // the run takes its files from the local mirror.
        defaults->setValue(QLatin1String(whisper::WhisperRuntimeConfiguration::manifestOverrideKey),
                           whisperMirror.manifestURL().toString());
        ASSERT_TRUE(UserDefaults::sync(*defaults));
    }
    ASSERT_NE(state(), nullptr);
    QStringList actions;
    for (const QVariant& entry : state()->menu()) actions.append(entry.toMap().value(QStringLiteral("action")).toString());
    EXPECT_TRUE(actions.contains(QStringLiteral("retranscribe")));
    EXPECT_TRUE(actions.contains(QStringLiteral("readSummary"))) << "read-aloud is built";
    EXPECT_TRUE(shown(QStringLiteral("detail.memoryChip"))) << "the memory is built";
    // A finished record has no processing state. The wait below relies on this: the state appears
    // with the new attempt and goes away when it ends.
    ASSERT_FALSE(Library::shared().processingState(id).has_value()) << "the record is finished";
    const QList<Turn> before = Library::shared().turns(id);

    choose(QStringLiteral("retranscribe"));
    const std::optional<RecordProcessingState> started = Library::shared().processingState(id);
    ASSERT_TRUE(started.has_value() && started->attemptID.has_value()) << "a new attempt of the record";
    EXPECT_EQ(started->identity, ProcessingIdentity::retranscription(*Library::shared().uuid(id)));
    ASSERT_TRUE(test::waitUntil([&] { return !Library::shared().processingState(id).has_value(); },
                                std::chrono::seconds(120)))
        << "the attempt ends: " << (Library::shared().processingState(id)
                                        ? ProcessingPhases::rawValue(Library::shared().processingState(id)->phase)
                                        : QString())
                                       .toStdString();
    const QList<Turn> after = Library::shared().turns(id);
    ASSERT_FALSE(after.isEmpty());
    // Ids are compared and not words, because a second pass over the same audio may well produce
    // the same text.
    EXPECT_NE(after.first().id, before.first().id) << "the lines are the new transcript's";
    // The undo step comes once the new lines are on disk, just after memory shows them.
    EXPECT_TRUE(test::waitUntil([] {
        return AppState::shared().undoNotice().value_or(QString()).startsWith(QStringLiteral("Готово: "));
    })) << AppState::shared().undoNotice().value_or(QString()).toStdString();
    AppState::shared().undo();
    EXPECT_EQ(Library::shared().turns(id).first().id, before.first().id) << "the previous lines are one undo away";
}

// Fault mended: a closed menu left the keyboard focus on the window's root item, so Space and the
// arrows waited for a click; and a clicked button kept the focus, so Space pressed it again.
TEST_F(DetailWindowTest, SpaceAndTheArrowsWorkAfterAMenuCloses) {
    if (!here) return;
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(test::waitUntil([] { return Playback::shared().stateKind() == Playback::Ready; }));
    const auto pressSpace = [&] {
        QTest::keyClick(window, Qt::Key_Space);
        settle();
    };
    const struct {
        const char* name;
        std::function<void()> close;
    } closings[] = {
        {"Escape", [&] { QTest::keyClick(window, Qt::Key_Escape); }},
        {"a chosen row", [&] { click(QStringLiteral("detail.menu.copy")); }},
        {"a press outside", [&] { click(QStringLiteral("detail.title")); }},
    };
    for (const auto& closing : closings) {
        SCOPED_TRACE(closing.name);
        ASSERT_FALSE(Playback::shared().playing());
        click(QStringLiteral("detail.menu"));
        ASSERT_TRUE(shown(QStringLiteral("detail.menu.copy")));
        closing.close();
        settle();
        ASSERT_FALSE(shown(QStringLiteral("detail.menu.copy"))) << "the menu closed";
        pressSpace();
        EXPECT_TRUE(Playback::shared().playing()) << "Space plays";
        EXPECT_FALSE(shown(QStringLiteral("detail.menu.copy"))) << "Space does not press the menu's button";
        Playback::shared().pause();
        settle();
        // The player is paused, so only the arrows can move the position. From 1.2 s, Right has to
        // reach at least 5.2 s and Left has to come back below 2.2 s.
        const double at = Playback::shared().position();
        QTest::keyClick(window, Qt::Key_Right);
        settle();
        EXPECT_GE(Playback::shared().position(), at + 4) << "the arrow seeks";
        QTest::keyClick(window, Qt::Key_Left);
        settle();
        EXPECT_LT(Playback::shared().position(), at + 1) << "and back";
    }
}

TEST_F(DetailWindowTest, CopyPutsTheExactTranscriptOnTheClipboard) {
    if (!here) return;
    ASSERT_NE(window, nullptr);
    choose(QStringLiteral("copy"));
    // Each turn is a line with speaker and start time, then its text, with an empty line between
    // turns and no line break at the end. The mark and the dropped fragments of the fixture are
    // not part of the copy.
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              "Ты · 00:00\nНачнём с плана\n\nСобеседник 1 · 00:03\nСогласна, давай по пунктам\n\n"
              "Ты · 00:06\nПервый пункт - бюджет");
    EXPECT_EQ(AppState::shared().undoNotice(), QStringLiteral("Расшифровка скопирована"));
}

#include "DetailWindowTests.moc"

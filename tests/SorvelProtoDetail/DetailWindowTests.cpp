// The record screen in the real window (offscreen) with its real objects and the real player on
// a private sound server: a recording whose audio is a generated 10 s WAV, three turns, a mark
// and dropped fragments. Each case is its own process, so the shared objects are its own too.

#include "Account/AuthState.h"
#include "DetailFixture.h"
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

Q_IMPORT_QML_PLUGIN(Sorvel_DesignSystemPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_ProtoPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_JournalPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_PlaybackPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_RecordsPlugin)

using namespace sorvel;
using namespace sorvel::proto;

// The desktop's file manager on the private bus, keeping what it was asked to show.
class RecordFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QList<QStringList> shown;

public Q_SLOTS:
    void ShowItems(const QStringList& uris, const QString&) { shown.append(uris); }
};

namespace {

class DetailWindowTest : public test::HomeTest {
protected:
    DetailWindowTest() {
        UserDefaults::standard()->setValue(QLatin1String(ConsentState::key), ConsentState::version);
        // The offscreen platform gives the focus to every window shown: the widget's panel stays off.
        UserDefaults::standard()->setValue(QStringLiteral("sorvel.proto.widget.form"), QString());
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        ProtoApp::fillHooks();
        LibraryHooks::shared().recordMarks = [](int) { return QList<int>{4}; };
        FileManagerReveal::opener() = [this](const QUrl& url) { opened.append(url); };
        Library& library = Library::shared();
        library.hideIntroduction();
        id = test::planningMeeting(
            library, QStringLiteral("S-detail"), audio,
            {{8.2, 9, QStringLiteral("Продолжение следует"), whisper::WhisperDroppedSegment::Reason::knownFiller()},
             {9.1, 9.8, QString(), whisper::WhisperDroppedSegment::Reason::noText()}});

        AuthState::shared().setPhase(AppPhase::working());
        window = test::openRecordWindow(engine, id);
        if (!window) return;
        settle();
    }
    ~DetailWindowTest() override {
        FileManagerReveal::opener() = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    }

    static void settle() { test::spin(std::chrono::milliseconds(600)); }
    QQuickItem* item(const QString& name) const { return test::findSceneItem(window->contentItem(), name); }
    bool shown(const QString& name) const { return test::sceneItemShown(window->contentItem(), name); }
    QPoint centreOf(const QString& name) const { return test::sceneItemCentre(window->contentItem(), name); }
    void click(const QString& name) {
        ASSERT_TRUE(shown(name)) << name.toStdString();
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(name));
        settle();
    }
    // Typed into whatever holds the focus; a text field reads the characters, not the key codes.
    void type(const QString& text) {
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, window, c == u' ' ? Qt::Key_Space : Qt::Key_A, QString(c), Qt::NoModifier);
        test::spin(std::chrono::milliseconds(50));
    }
    void choose(const QString& action) {
        click(QStringLiteral("detail.menu"));
        click(QStringLiteral("detail.menu.") + action);
    }
    DetailState* state() const {
        QQuickItem* screen = item(QStringLiteral("detailScreen"));
        return screen ? qobject_cast<DetailState*>(screen->property("detailState").value<QObject*>()) : nullptr;
    }
    TranscriptModel* rows() const {
        QQuickItem* list = item(QStringLiteral("detail.transcript"));
        return list ? qobject_cast<TranscriptModel*>(list->property("model").value<QObject*>()) : nullptr;
    }
    [[nodiscard]] static bool journalHas(const QString& start) {
        QFile file(Trace::filePath());
        if (!file.open(QIODevice::ReadOnly)) return false;
        return QString::fromUtf8(file.readAll()).contains(start);
    }
    [[nodiscard]] QByteArray libraryFile() const {
        Library::shared().flush();
        QFile file(LibraryStore::fileURL());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    test::PulseAudioFixture pulse;
    QString audio = home.path() + QStringLiteral("/Recordings/S-detail/mixed.wav");
    int id = 0;
    QList<QUrl> opened;
    QQmlApplicationEngine engine;
    QQuickWindow* window = nullptr;
};

} // namespace

TEST_F(DetailWindowTest, PlayingHighlightsTheSpokenTurnAndATimeButtonSeeksThere) {
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(shown(QStringLiteral("detailScreen")));
    ASSERT_TRUE(test::waitUntil([] { return Playback::shared().stateKind() == Playback::Ready; }));
    ASSERT_TRUE(shown(QStringLiteral("detail.playerBar")));
    EXPECT_EQ(item(QStringLiteral("playbackBar.total"))->property("text").toString(), "00:10");
    TranscriptModel* model = rows();
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_EQ(model->data(model->index(1), TranscriptModel::ImportantAtRole).toString(), "00:04");
    EXPECT_EQ(model->inventedRows().size(), 1);
    EXPECT_EQ(model->withoutTextRows().size(), 1);

    click(QStringLiteral("playbackBar.toggle"));
    ASSERT_TRUE(test::waitUntil([] { return Playback::shared().position() >= 3.3; }, std::chrono::seconds(8)));
    // Held there, so the position the row is compared with stays put.
    Playback::shared().pause();
    settle();
    const double at = Playback::shared().position();
    ASSERT_EQ(model->speaking(), 1) << at;
    const auto& span = model->prepared().bounds.at(model->speaking());
    EXPECT_LE(span.first, at + 0.2);
    EXPECT_GT(span.second, at - 0.2) << "the highlighted row's span holds the position";

    click(QStringLiteral("detail.turn.2.time"));
    ASSERT_TRUE(test::waitUntil([] { return Playback::shared().position() >= 6; }));
    EXPECT_LT(Playback::shared().position(), 8);
    EXPECT_TRUE(Playback::shared().playing()) << "a time button plays from there";
}

TEST_F(DetailWindowTest, TheSpokenRowStaysInViewUnlessTheUserHasJustScrolled) {
    ASSERT_NE(window, nullptr);
    // Thirty turns of a second each: far taller than the window.
    const QString longAudio = home.path() + QStringLiteral("/Recordings/S-long/mixed.wav");
    QDir().mkpath(QFileInfo(longAudio).absolutePath());
    test::Tone{440, 30, 48000, 1, 0.2}.writeWav(longAudio);
    QList<Turn> lines;
    for (int second = 0; second < 30; ++second)
        lines.append({freshID(), Voice::me(), Voice::me().name, std::nullopt,
                      QStringLiteral("Реплика номер %1, и в ней несколько слов подряд").arg(second),
                      QStringLiteral("00:%1").arg(second, 2, 10, QLatin1Char('0'))});
    const int longID = test::finishedRecording(Library::shared(), QStringLiteral("S-long"), QStringLiteral("Длинная"),
                                               QDateTime::currentDateTime(), 30, longAudio, lines);
    AppState::shared().openItem(longID, Filter::all);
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
    follow->now = [still] { return still; };
    const auto inView = [&](int row) {
        QQuickItem* turn = item(QStringLiteral("detail.turn.%1").arg(row));
        if (!turn || !turn->isVisible()) return false;
        const QRectF box = turn->mapRectToItem(list, QRectF(0, 0, turn->width(), turn->height()));
        return box.top() >= -1 && box.bottom() <= list->height() + 1;
    };
    ASSERT_FALSE(inView(20));

    Playback::shared().playTurn(20);
    EXPECT_TRUE(test::waitUntil([&] { return inView(20) || inView(21); }, std::chrono::seconds(8)))
        << "the spoken row is scrolled into view";

    // The user scrolls back to the start: the rows spoken meanwhile leave the view alone.
    const QPointF over = list->mapToScene(QPointF(list->width() / 2, list->height() / 2));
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
    ASSERT_TRUE(test::waitUntil([&] { return model->speaking() > spokenThen; }, std::chrono::seconds(8)));
    settle();
    EXPECT_TRUE(inView(0)) << "reading elsewhere is not taken away";

    // Once the quiet time is over, the next spoken row is followed again.
    follow->now = [still] { return still + TranscriptFollow::quietTime; };
    const int spokenNow = model->speaking();
    ASSERT_TRUE(test::waitUntil([&] { return model->speaking() > spokenNow; }, std::chrono::seconds(8)));
    EXPECT_TRUE(test::waitUntil([&] { return inView(model->speaking()); }));
    Playback::shared().pause();
}

// The window resized while records open and the add screen comes and goes: each route change swaps
// the work area's page and the sidebar's entries while the layouts are being laid out anew. Run by
// the next test on a real X server, where the layouts' passes come as a user meets them.
TEST_F(DetailWindowTest, DISABLED_ResizingWhileRecordsOpenLaysOutWithoutACrash) {
    ASSERT_NE(window, nullptr);
    const QString otherAudio = home.path() + QStringLiteral("/Recordings/S-other/mixed.wav");
    QDir().mkpath(QFileInfo(otherAudio).absolutePath());
    test::Tone{330, 4, 48000, 1, 0.2}.writeWav(otherAudio);
    const int other = test::finishedRecording(
        Library::shared(), QStringLiteral("S-other"), QStringLiteral("Созвон"), QDateTime::currentDateTime(), 4,
        otherAudio, {{freshID(), Voice::me(), Voice::me().name, std::nullopt, QStringLiteral("Коротко"), "00:00"}});
    const QSize sizes[] = {{1400, 900}, {900, 640}, {1180, 760}, {760, 560}, {1600, 1000}};
    const int waits[] = {0, 5, 16, 40, 120};
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        if (round % 5 == 4)
            AppState::shared().show(QStringLiteral("add"));
        else
            AppState::shared().openItem(round % 2 ? other : id, Filter::all);
        window->resize(sizes[round % 5]);
        test::spin(std::chrono::milliseconds(waits[round % 5]));
        window->resize(sizes[(round + 2) % 5]);
        test::spin(std::chrono::milliseconds(waits[(round + 3) % 5]));
    }
    AppState::shared().openItem(id, Filter::all);
    window->resize(1400, 900);
    settle();
    EXPECT_TRUE(test::waitUntil([&] { return shown(QStringLiteral("detailScreen")); }));
    EXPECT_TRUE(shown(QStringLiteral("detail.transcript")));
}

TEST(DetailWindowOnX11, ResizingWhileRecordsOpenLaysOutWithoutACrash) {
    const test::TestHome home;
    test::XvfbDisplay display;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display.display());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=DetailWindowTest.DISABLED_ResizingWhileRecordsOpenLaysOutWithoutACrash")});
    ASSERT_TRUE(child.waitForFinished(240'000));
    const QByteArray said = child.readAllStandardOutput() + child.readAllStandardError();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << said.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << said.toStdString();
    EXPECT_TRUE(said.contains("[  PASSED  ] 1 test")) << said.toStdString();
}

TEST_F(DetailWindowTest, ATitleTypedAndATabClickedIsStoredAndUndoBringsTheOldOneBack) {
    ASSERT_NE(window, nullptr);
    QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(QStringLiteral("detail.title")));
    settle();
    ASSERT_TRUE(shown(QStringLiteral("detail.titleField")));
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
    ASSERT_NE(window, nullptr);
    AppState::shared().startRename();
    settle();
    ASSERT_TRUE(shown(QStringLiteral("detail.titleField")));
    type(QStringLiteral("Другое"));
    click(QStringLiteral("detail.titleField"));
    EXPECT_TRUE(shown(QStringLiteral("detail.titleField"))) << "a click inside keeps editing";
    QTest::keyClick(window, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(shown(QStringLiteral("detail.titleField")));
    EXPECT_EQ(Library::shared().item(id)->title, "Планёрка");
}

TEST_F(DetailWindowTest, SavingAsSubtitlesWritesTheExportsBytes) {
    ASSERT_NE(window, nullptr);
    const QString path = home.path() + QStringLiteral("/out.srt");
    QString proposed;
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
    EXPECT_EQ(file.readAll(), Export::document(Export::Format::srt, record.title, Library::shared().turns(id),
                                               Export::marks(id), id)
                                  .toUtf8());
}

TEST_F(DetailWindowTest, TheMenuRevealsTheFileThroughTheFileManagerOrOpensItsFolder) {
    ASSERT_NE(window, nullptr);
    test::DBusBusFixture buses;
    RecordFileManager manager;
    QDBusConnection service = buses.connect(buses.sessionAddress(), QStringLiteral("file-manager"));
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                       QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    ASSERT_NE(state(), nullptr);
    state()->setBus(buses.session());
    choose(QStringLiteral("reveal"));
    ASSERT_TRUE(test::waitUntil([&] { return !manager.shown.isEmpty(); }));
    EXPECT_EQ(manager.shown.first(), QStringList{QUrl::fromLocalFile(audio).toString()});
    EXPECT_TRUE(opened.isEmpty());

    service.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    choose(QStringLiteral("reveal"));
    ASSERT_TRUE(test::waitUntil([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened.first(), QUrl::fromLocalFile(QFileInfo(audio).absolutePath()));
}

// Fault mended: "Расшифровать заново" called a hook nothing filled, so the item did nothing. It
// now transcribes the record again under an attempt of its own, and the items whose owners are
// not built (read-aloud, the memory) are not offered.
TEST_F(DetailWindowTest, RetranscribingFromTheMenuReplacesTheLinesUnderANewAttempt) {
    ASSERT_NE(window, nullptr);
    test::WhisperMirror whisperMirror{test::whisperSteadyFixtureDirectory()};
    {
        const auto defaults = UserDefaults::standard();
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
    EXPECT_NE(after.first().id, before.first().id) << "the lines are the new transcript's";
    EXPECT_TRUE(AppState::shared().undoNotice().value_or(QString()).startsWith(QStringLiteral("Готово: ")))
        << AppState::shared().undoNotice().value_or(QString()).toStdString();
    AppState::shared().undo();
    EXPECT_EQ(Library::shared().turns(id).first().id, before.first().id) << "the previous lines are one undo away";
}

// Fault mended: a closed menu left the keyboard focus on the window's root item, so Space and the
// arrows waited for a click; and a clicked button kept the focus, so Space pressed it again.
TEST_F(DetailWindowTest, SpaceAndTheArrowsWorkAfterAMenuCloses) {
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
    ASSERT_NE(window, nullptr);
    choose(QStringLiteral("copy"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              "Ты · 00:00\nНачнём с плана\n\nСобеседник 1 · 00:03\nСогласна, давай по пунктам\n\n"
              "Ты · 00:06\nПервый пункт - бюджет");
    EXPECT_EQ(AppState::shared().undoNotice(), QStringLiteral("Расшифровка скопирована"));
}

TEST_F(DetailWindowTest, TheNamingPopoverOpensUnderItsRowAndEscapeClosesIt) {
    ASSERT_NE(window, nullptr);
    click(QStringLiteral("detail.turn.1.name"));
    ASSERT_TRUE(shown(QStringLiteral("speakerAssign")));
    const QQuickItem* row = item(QStringLiteral("detail.turn.1"));
    const QQuickItem* panel = item(QStringLiteral("speakerAssign"));
    EXPECT_GE(panel->mapToScene({0, 0}).y(), row->mapToScene({0, row->height()}).y() - 1) << "under its row";
    QTest::keyClick(window, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(shown(QStringLiteral("speakerAssign")));
}

// Fault mended: the transcript's list was thrown away with every other tab and built again, rows
// and model, each time the user came back, every row carried a naming popup of its own, and each
// change of the player's state built every row's span again. The rows now outlive a visit to
// another tab and a play and pause, and a row's popup is made when its naming opens.
TEST_F(DetailWindowTest, TheTranscriptsRowsAreBuiltOnceAndCarryNoPopupUntilAsked) {
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(shown(QStringLiteral("detail.turn.0")));
    const QPointer<QQuickItem> first = item(QStringLiteral("detail.turn.0"));
    const auto popups = [&] {
        int count = 0;
        for (QObject* child : item(QStringLiteral("detail.transcript"))->findChildren<QObject*>())
            if (child->inherits("QQuickPopup")) ++count;
        return count;
    };
    EXPECT_EQ(popups(), 0) << "a popup for every row on screen";

    for (const DetailTab other : {DetailTab::summary, DetailTab::note}) {
        AppState::shared().setTab(other);
        settle();
        AppState::shared().setTab(DetailTab::transcript);
        settle();
        ASSERT_TRUE(shown(QStringLiteral("detail.turn.0")));
        EXPECT_FALSE(first.isNull()) << "the rows were built again after a visit to another tab";
        EXPECT_EQ(item(QStringLiteral("detail.turn.0")), first.data());
    }
    Playback::shared().toggle();
    settle();
    Playback::shared().pause();
    settle();
    EXPECT_EQ(item(QStringLiteral("detail.turn.0")), first.data()) << "and after a play and pause";

    click(QStringLiteral("detail.turn.0.name"));
    ASSERT_TRUE(shown(QStringLiteral("speakerAssign")));
    QTest::keyClick(window, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(shown(QStringLiteral("speakerAssign")));
    EXPECT_EQ(popups(), 0);
}

// Fault mended: a title long enough for a second line pushed the tabs down, so going from one
// record to another moved them under the pointer. The title still takes two lines; the tabs stay.
TEST_F(DetailWindowTest, ATitleOfTwoLinesLeavesTheTabsWhereTheyWere) {
    ASSERT_NE(window, nullptr);
    const auto tabsAt = [&] { return test::sceneItemRect(window->contentItem(), QStringLiteral("detail.tabRow")).y(); };
    const double shortTitle = tabsAt();
    ASSERT_EQ(item(QStringLiteral("detail.title"))->property("lineCount").toInt(), 1);
    ASSERT_TRUE(Library::shared().rename(
        id, QStringLiteral("Созвон с командой поддержки про то, как новые пользователи проходят первую неделю")));
    settle();
    EXPECT_EQ(item(QStringLiteral("detail.title"))->property("lineCount").toInt(), 2) << "the title takes two lines";
    EXPECT_EQ(tabsAt(), shortTitle);
    EXPECT_LE(test::sceneItemRect(window->contentItem(), QStringLiteral("detail.metaLine")).bottom(),
              tabsAt()) << "the meta line stays above the tabs";
}

TEST_F(DetailWindowTest, TheTabRowFollowsTheKindAndTheFindBarOnlyARecordingsTranscript) {
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(shown(QStringLiteral("detail.tab.speakers")));
    EXPECT_EQ(item(QStringLiteral("detail.tab.transcript"))->property("title").toString(), "Расшифровка");
    EXPECT_FALSE(shown(QStringLiteral("detail.origin")));
    click(QStringLiteral("detail.tab.speakers"));
    EXPECT_TRUE(item(QStringLiteral("detail.tab.speakers"))->property("isActive").toBool());
    EXPECT_FALSE(item(QStringLiteral("detail.tab.transcript"))->property("isActive").toBool());
    EXPECT_TRUE(shown(QStringLiteral("detail.speakersPanel")));

    // The same screen takes the next record, its speakers panel still open.
    const int document = Library::shared().addText(QStringLiteral("Смета подрядчика\nИтого сто"));
    AppState::shared().openItem(document, Filter::all);
    settle();
    EXPECT_EQ(AppState::shared().currentID(), document);
    EXPECT_FALSE(shown(QStringLiteral("detail.tab.speakers")));
    EXPECT_TRUE(shown(QStringLiteral("detail.speakersPanel")));
    EXPECT_EQ(item(QStringLiteral("detail.tab.transcript"))->property("title").toString(), "Текст");
    EXPECT_TRUE(shown(QStringLiteral("detail.origin")));
    click(QStringLiteral("detail.tab.transcript"));
    EXPECT_FALSE(shown(QStringLiteral("detail.speakersPanel")));
    click(QStringLiteral("detail.origin"));
    EXPECT_EQ(AppState::shared().undoNotice(), QStringLiteral("Оригинал не найден на диске"));
    EXPECT_TRUE(journalHas(QStringLiteral("вкладка «Текст»: звук ")));
}

TEST_F(DetailWindowTest, TheFindBarShowsOnARecordingsTranscriptAboveTheSpeakersPanel) {
    ASSERT_NE(window, nullptr);
    choose(QStringLiteral("find"));
    ASSERT_TRUE(TranscriptEdit::shared().findOpen());
    EXPECT_TRUE(shown(QStringLiteral("detail.findBar")));
    click(QStringLiteral("detail.tab.speakers"));
    EXPECT_TRUE(shown(QStringLiteral("detail.findBar"))) << "the bar stays above the panel";
}

namespace {

std::string rectText(const QRectF& rect) {
    return QStringLiteral("(%1, %2 %3×%4)")
        .arg(rect.x())
        .arg(rect.y())
        .arg(rect.width())
        .arg(rect.height())
        .toStdString();
}

// The texts under an item that are cut.
QStringList cutTexts(QQuickItem* from) {
    QStringList cut;
    if (!from) return cut;
    if (from->isVisible() && from->property("truncated").toBool()) cut.append(from->property("text").toString());
    for (QQuickItem* child : from->childItems())
        cut.append(cutTexts(child));
    return cut;
}

} // namespace

TEST_F(DetailWindowTest, AtTheLeastWindowSizeTipsPopupsAndBarsStayInsideTheWindowAndOffEachOther) {
    ASSERT_NE(window, nullptr);
    window->resize(window->minimumSize());
    settle();
    ASSERT_EQ(window->size(), QSize(AppState::widthThreshold(false), 620));
    const QRectF inside(0, 0, window->width(), window->height());
    const auto rectOf = [this](const QString& name) { return test::sceneItemRect(window->contentItem(), name); };

    // A tip by the window's left edge shifts inside it.
    // A pointer that comes to the button from beside it.
    QTest::mouseMove(window, centreOf(QStringLiteral("nav.settings")) + QPoint(0, -40));
    test::spin(std::chrono::milliseconds(50));
    QTest::mouseMove(window, centreOf(QStringLiteral("nav.settings")));
    ASSERT_TRUE(test::waitUntil([&] { return shown(QStringLiteral("nav.settings.tip.bubble")); }));
    settle();
    EXPECT_TRUE(inside.contains(rectOf(QStringLiteral("nav.settings.tip.bubble"))))
        << rectText(rectOf(QStringLiteral("nav.settings.tip.bubble")));
    QTest::mouseMove(window, centreOf(QStringLiteral("detail.tab.transcript")));
    settle();

    // The record menu is as wide as its longest item, none of them cut.
    click(QStringLiteral("detail.menu"));
    ASSERT_TRUE(shown(QStringLiteral("detail.menu.reveal")));
    const QStringList actions = {QStringLiteral("find"), QStringLiteral("reveal"), QStringLiteral("rename")};
    for (const QString& action : actions) {
        const QString name = QStringLiteral("detail.menu.") + action;
        EXPECT_TRUE(cutTexts(item(name)).isEmpty()) << cutTexts(item(name)).join(u'|').toStdString();
        EXPECT_TRUE(inside.contains(rectOf(name))) << name.toStdString() << rectText(rectOf(name));
    }
    QTest::keyClick(window, Qt::Key_Escape);
    settle();
    ASSERT_FALSE(shown(QStringLiteral("detail.menu.reveal")));

    // Find and replace comes with Ctrl+H.
    QTest::keyClick(window, Qt::Key_H, Qt::ControlModifier);
    settle();
    EXPECT_TRUE(TranscriptEdit::shared().findOpen());
    EXPECT_TRUE(shown(QStringLiteral("detail.findBar")));
    QTest::keyClick(window, Qt::Key_Escape);
    settle();

    // A notice keeps above the player.
    AppState::shared().showNotice(QStringLiteral("Саммари поправлено"));
    settle();
    ASSERT_TRUE(shown(QStringLiteral("undoNotice")));
    EXPECT_TRUE(inside.contains(rectOf(QStringLiteral("undoNotice"))));
    EXPECT_FALSE(rectOf(QStringLiteral("undoNotice")).intersects(rectOf(QStringLiteral("detail.playbackArea"))))
        << rectText(rectOf(QStringLiteral("undoNotice"))) << " over "
        << rectText(rectOf(QStringLiteral("detail.playbackArea")));
    EXPECT_FALSE(rectOf(QStringLiteral("undoNotice")).intersects(rectOf(QStringLiteral("detail.marks"))));

    // The speakers row fits, and the name-and-role sheet opens inside the window.
    click(QStringLiteral("detail.tab.speakers"));
    ASSERT_TRUE(shown(QStringLiteral("speakers.row.100")));
    {
        // Scrolled to the row.
        auto* flick = item(QStringLiteral("detail.content"))->property("item").value<QQuickItem*>();
        ASSERT_NE(flick, nullptr);
        auto* inner = flick->property("contentItem").value<QQuickItem*>();
        flick->setProperty("contentY", item(QStringLiteral("speakers.row.100"))->mapToItem(inner, {0, 0}).y() - 12);
        settle();
    }
    const QRectF content = rectOf(QStringLiteral("detail.content"));
    for (const QString& part : {QStringLiteral(".roles"), QStringLiteral(".more"), QStringLiteral(".listen")}) {
        const QString name = QStringLiteral("speakers.row.100") + part;
        EXPECT_TRUE(content.contains(rectOf(name))) << name.toStdString() << rectText(rectOf(name)) << " in "
                                                    << rectText(content);
    }
    EXPECT_TRUE(cutTexts(item(QStringLiteral("speakers.row.100.roles"))).isEmpty());
    click(QStringLiteral("speakers.row.100.roles"));
    ASSERT_TRUE(test::waitUntil([&] { return shown(QStringLiteral("speakers.row.100.rolesSheet")); }));
    settle();
    EXPECT_TRUE(inside.contains(rectOf(QStringLiteral("speakers.row.100.rolesSheet"))))
        << rectText(rectOf(QStringLiteral("speakers.row.100.rolesSheet")));
    QTest::keyClick(window, Qt::Key_Escape);
    settle();
    click(QStringLiteral("detail.tab.transcript"));

    // A transcript longer than the screen: the scroll hint lies under the lines, not over them.
    const Voice anna{100, QStringLiteral("Собеседник 1"), QColor("#F4EFE6")};
    QList<Turn> turns;
    for (int i = 0; i < 40; ++i)
        turns.append({freshID(), i % 2 ? anna : Voice::me(), i % 2 ? anna.name : Voice::me().name, std::nullopt,
                      QStringLiteral("Реплика номер %1 о плане на неделю").arg(i + 1),
                      QStringLiteral("00:%1").arg(i, 2, 10, QLatin1Char('0'))});
    const int longer = test::finishedRecording(Library::shared(), QStringLiteral("S-long"), QStringLiteral("Длинная"),
                                               QDateTime::currentDateTime(), 10, audio, turns);
    AppState::shared().openItem(longer, Filter::all);
    settle();
    ASSERT_TRUE(test::waitUntil([&] { return shown(QStringLiteral("scrollHint.button")); }));
    settle();
    EXPECT_FALSE(rectOf(QStringLiteral("scrollHint.button")).intersects(rectOf(QStringLiteral("detail.content"))))
        << rectText(rectOf(QStringLiteral("scrollHint.button"))) << " over "
        << rectText(rectOf(QStringLiteral("detail.content")));
    EXPECT_TRUE(inside.contains(rectOf(QStringLiteral("scrollHint.button"))));

    // With the lane hidden the hint comes to the middle of the window: a notice keeps off it too.
    AppState::shared().setLaneHidden(true);
    settle();
    AppState::shared().showNotice(QStringLiteral("Саммари поправлено"));
    settle();
    ASSERT_TRUE(shown(QStringLiteral("undoNotice")));
    ASSERT_TRUE(shown(QStringLiteral("scrollHint.button")));
    for (const QString& other :
         {QStringLiteral("scrollHint.button"), QStringLiteral("detail.playbackArea"), QStringLiteral("detail.marks")})
        EXPECT_FALSE(rectOf(QStringLiteral("undoNotice")).intersects(rectOf(other)))
            << rectText(rectOf(QStringLiteral("undoNotice"))) << " over " << other.toStdString()
            << rectText(rectOf(other));
}

#include "DetailWindowTests.moc"

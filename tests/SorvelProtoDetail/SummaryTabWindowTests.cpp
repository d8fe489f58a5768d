// The summary tab in the real window (offscreen), signed in against the identity double whose
// server also answers "/api/summarize" in the server's own wire format, over a real library record
// with stored turns and a named person. Under ctest each case is its own process; run whole, the fixture reads the stores again.

#include "../Account/AccountTestSupport.h"
#include "DetailFixture.h"
#include "Account/AuthState.h"
#include "Account/Limits.h"
#include "Detail/DetailHooks.h"
#include "Detail/SummaryTab.h"
#include "Diagnostics/ConsentState.h"
#include "Library/Library.h"
#include "Library/LibraryHooks.h"
#include "People/People.h"
#include "ServerDoubles/SummarizeServerDouble.h"
#include "RootState/AppState.h"
#include "Shell/ProtoApp.h"
#include "SorvelStorage/SorvelStorage.h"
#include "SorvelStorage/UserDefaults.h"
#include "Summary/SummaryData.h"
#include "Summary/SummaryEdits.h"
#include "Summary/SummaryEngine.h"
#include "Summary/SummaryHooks.h"
#include "Summary/SummaryState.h"
#include "Design/Cal.h"
#include "Journal/Trace.h"
#include "Tasks/CalendarStore.h"
#include "Tasks/MeetingTasks.h"
#include "Tasks/TaskChecks.h"
#include "../SorvelProto/JournalFiles.h"
#include "support/ScopedEnvironment.h"
#include "support/EventLoop.h"
#include "support/OwnProcess.h"
#include "support/SceneItems.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>
#include <ctime>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

// Drives the application's window with mouse and key events and checks the outcome in three
// places: the scene's items, the shared stores and the files on disk. The fixture's constructor
// fills the hooks and wires the account to a local server double, then start() makes or takes a
// record, signs in, opens the window and switches to the summary tab. Summaries come from the
// double, which can hold an answer back, queue one or count requests. Restart tests run an earlier
// session with stores of their own over the same files, then have the shared stores read them
// again. A derived fixture adds a fixed date and time zone for the task tests.
Q_IMPORT_QML_PLUGIN(Sorvel_DesignSystemPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_ProtoPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_JournalPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_PlaybackPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_RecordsPlugin)

using namespace sorvel;
using namespace sorvel::proto;
using Json = nlohmann::json;

namespace {

// The summary as the server sends it; the tests look for this same text on the tab, in the
// clipboard, in the library file and inside a saved correction.
const QString machineText = QStringLiteral("Команда договорилась выпустить сборку в пятницу.");

// Shared singletons are used throughout, so what a test leaves in them would reach the next one in
// the same process; the constructor and destructor deal with that. Members are destroyed in
// reverse order after the destructor's body: the QML engine goes before the account wiring and the
// servers it was talking to.
class SummaryTabWindowTest : public test::HomeTest {
protected:
    SummaryTabWindowTest() {
        UserDefaults::standard()->setValue(QLatin1String(ConsentState::key), ConsentState::version);
        // The offscreen platform gives the focus to every window shown: the widget's panel stays off.
        UserDefaults::standard()->setValue(QStringLiteral("sorvel.proto.widget.form"), QString());
        // Qt Quick Controls takes its style before the first QML that imports the controls is
        // loaded, so this has to come ahead of start().
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        ProtoApp::fillHooks();
        // One server answers for both services: paths go through this handler to the summariser,
        // whose request count therefore covers summary requests and not sign-in.
        server.mount([this](const auto& request, const QByteArray& path) {
            return summariser.answer(request, path);
        });
        wiring.install();
        // Alone in its process, the test is the first to touch the shared stores. In a whole run
        // they still hold the previous test's home and must be pointed at this one's files.
        if (!test::aloneInItsProcess()) readTheStoresAgain();
    }
    // The account as a process starts it, while this test's home and wiring still stand.
    ~SummaryTabWindowTest() override { test::putBackTheAccountState(); }

    // The shared stores outlive each test, as a restart's do not: they read this home's files
    // again (the people directory last), and the summaries built, failed or simulated are forgotten.
    static void readTheStoresAgain() {
        Library::shared().reopen();
        // The people directory may not have been made yet; it is reopened if it exists and not
        // created here.
        if (People* people = People::existing()) people->reopen();
        TaskChecks::shared().reopen();
        CalendarStore::shared().reopen();
        MeetingTasks::shared().reopen();
        SummaryEdits::shared().reopen();
        SummaryEngine::shared().forgetAccount();
        SummaryState::shared().cancelTask();
        // Set after the cancel, so that whatever phase the cancel leaves is overwritten: the
        // introduction shows its sample in the ready phase, and a phase of not built would hide
        // it.
        SummaryState::shared().setPhase(SummaryPhase::ready());
    }

    // The record with its turns: the user, and a voice bound to the person Анна.
    int addRecording(Library& library, const QString& session, const QString& title) {
        // The voice keeps its automatic label; the name "Анна" reaches the tab through the person
        // bound to it below. Owner checks that expect "Анна" thus depend on that binding.
        const Voice anna{100, QStringLiteral("Собеседник 1"), QColor("#F4EFE6")};
        const int id = test::finishedRecording(
            library, session, title, QDateTime::currentDateTime(), 90, {},
            {{freshID(), Voice::me(), Voice::me().name, std::nullopt,
              QStringLiteral("Начинаем планёрку по релизу, всем привет, сегодня у нас три вопроса на повестке."),
              "00:00"},
             {freshID(), anna, anna.name, std::nullopt,
              QStringLiteral("Сборка почти готова, осталось прогнать тесты установщика на чистой машине до четверга."),
              "00:05"},
             {freshID(), Voice::me(), Voice::me().name, std::nullopt,
              QStringLiteral("Тогда выпускаем в пятницу, а заметки к выпуску я возьму на себя и разошлю всем."),
              "00:12"}});
        // Goes through the library's people hook, so the hooks must have been filled first. The
        // restart tests keep this hook while they clear the undo and notice ones.
        const Person person = LibraryHooks::shared().people.add(QStringLiteral("Анна"));
        // The binding needs the record's id, so it follows the creation of the recording.
        library.setSpeaker(person.id, anna.id, id);
        return id;
    }

    // Fills the application's hooks, signs in, makes the record and opens its summary tab.
    void start(std::optional<int> existing = std::nullopt) {
        Library& library = Library::shared();
        // An empty optional is unequal to 1, so the introduction is hidden both for a new record
        // and for any other existing one, and stays when it is itself the record to open.
        if (existing != introduction) library.hideIntroduction();
        // Without an argument a fresh recording is made; with one, nothing is added and the stored
        // record is opened as it stands.
        id = existing ? *existing : addRecording(library, QStringLiteral("S-summary"), QStringLiteral("Планёрка"));
        test::signInToTheDouble();
        window = test::openRecordWindow(engine, id, QSize(1400, 1000));
        // A fatal assertion leaves this helper but not the test, which is why callers wrap start()
        // in ASSERT_NO_FATAL_FAILURE: going on would dereference a null window.
        ASSERT_NE(window, nullptr);
        settle();
        AppState::shared().setTab(DetailTab::summary);
        settle();
    }

    static constexpr int introduction = 1;
    // A fixed wait that runs events, for changes with no condition worth polling. Steps that
    // depend on the server's answer use waitUntil instead.
    static void settle() { test::spin(std::chrono::milliseconds(400)); }
    QQuickItem* item(const QString& name) const { return test::findSceneItem(window->contentItem(), name); }
    bool shown(const QString& name) const { return test::sceneItemShown(window->contentItem(), name); }
    bool showsView(const QString& view) const { return shown(QStringLiteral("summary.view.") + view); }
    // What the tab's state says it shows, for failure messages.
    std::string tabView() const {
        // Asks the tab object behind the body item for its view and record. If there is none, the
        // text lists the current tab, whether the detail screen shows and which record is current,
        // to tell a wrong screen from a wrong record.
        QQuickItem* body = item(QStringLiteral("detail.summaryBody"));
        auto* tab = body ? qobject_cast<SummaryTab*>(body->property("summaryTab").value<QObject*>()) : nullptr;
        return tab ? tab->view().toStdString() + " of " + std::to_string(tab->itemID())
                   : "no tab; tab " + std::to_string(int(AppState::shared().tab())) + ", screen " +
                         std::to_string(shown(QStringLiteral("detailScreen"))) + ", current " +
                         std::to_string(AppState::shared().currentID()) + " of " + std::to_string(id);
    }
    void click(const QString& name) {
        // An item without a resting place gives no point and fails here with its name. The
        // assertion ends only this helper, so the test goes on to its next check.
        const std::optional<QPoint> at = test::restingSceneItemCentre(window->contentItem(), name);
        ASSERT_TRUE(at) << name.toStdString();
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, *at);
        settle();
    }
    void type(const QString& text) {
        // The field takes the characters from the event's text, so one key code serves for every
        // letter, Cyrillic included; the space is sent under its own code.
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, window, c == u' ' ? Qt::Key_Space : Qt::Key_A, QString(c), Qt::NoModifier);
        test::spin(std::chrono::milliseconds(50));
    }
    QString textOf(const QString& name) const {
        QQuickItem* found = item(name);
        // A missing item reads as empty text, so a comparison with an empty string would not show
        // that the item exists.
        return found ? found->property("text").toString() : QString();
    }
    // The digest's text as the library file holds it, read by a library of its own.
    static QString storedDigestText(int id) {
        // The shared library is flushed first; a second library then loads the file, so the result
        // is what a new run would see and not what is in memory.
        Library::shared().flush();
        Library reread;
        const auto digest = reread.summary(id);
        return digest ? digest->text : QStringLiteral("<none>");
    }
    static QByteArray editsFile() {
        QFile file(storage::SorvelStorage::current().dataDirectory() + QLatin1Char('/') + SummaryEdits::fileName);
        // An unreadable or missing file gives empty bytes, which a caller has to tell apart by
        // decoding them.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static Json answer() {
        // The three action items cover three owners: " Анна " with spaces must be trimmed and
        // match the person's voice, "я" is the user, and "Мария" matches no voice and keeps her
        // name. Only the second has a due text.
        return Json{{"summary", machineText.toStdString()},
                    {"title", "Планёрка релиза"},
                    {"key_points", Json::array({"Сборка почти готова"})},
                    {"decisions", Json::array({"Выпускаем в пятницу"})},
                    {"action_items", Json::array({{{"text", "Прогнать тесты установщика"}, {"assignee", " Анна "}},
                                                  {{"text", "Разослать заметки"}, {"assignee", "я"}, {"due", "в пятницу"}},
                                                  {{"text", "Написать клиентам"}, {"assignee", "Мария"}}})}};
    }

    test::IdentityServerDouble server;
    doubles::SummarizeServerDouble summariser;
    // Takes the server's address, so the server has to be declared before it.
    test::AccountWiring wiring{server.baseURL(), test::tokenFileUnder(home)};
    int id = 0;
    QQmlApplicationEngine engine;
    QQuickWindow* window = nullptr;
};

} // namespace

TEST_F(SummaryTabWindowTest, BuildCopyCorrectReturnToTheMachineAndUndoThroughTheTab) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(showsView(QStringLiteral("notBuilt"))) << tabView();

    // The answer is held open so that the building state lasts for as long as the checks need; an
    // immediate answer could replace it before it is seen.
    const auto held = summariser.holdNext();
    click(QStringLiteral("summary.build"));
    // The request has to reach the double before anything can be written to it.
    ASSERT_TRUE(held->waitUntilAttached());
    ASSERT_TRUE(test::waitUntil([&] { return showsView(QStringLiteral("building")); }));
    EXPECT_EQ(textOf(QStringLiteral("summary.step")), SummaryEngine::modelAtWork);
    // The engine's build has no percentage, so a word stands in the figure's place beside the
    // creeping line.
    EXPECT_EQ(textOf(QStringLiteral("summary.progress")), QStringLiteral("идёт"));
    EXPECT_TRUE(shown(QStringLiteral("summary.creeping")));
    EXPECT_FALSE(shown(QStringLiteral("summary.cancel"))) << "a server build cannot be stopped";
    held->write(doubles::SummarizeServerDouble::answerBody(answer()));
    held->finish();

    ASSERT_TRUE(test::waitUntil([&] { return showsView(QStringLiteral("server")); }));
    EXPECT_EQ(textOf(QStringLiteral("summaryMain.text")), machineText);
    EXPECT_EQ(textOf(QStringLiteral("summary.task.0")), QStringLiteral("Прогнать тесты установщика"));
    EXPECT_EQ(item(QStringLiteral("summary.task.0"))->property("ownerName").toString(), QStringLiteral("Анна"))
        << "the owner is the record's voice of the person";
    EXPECT_EQ(item(QStringLiteral("summary.task.1"))->property("ownerName").toString(), QStringLiteral("Ты"));
    EXPECT_EQ(item(QStringLiteral("summary.task.1"))->property("dueText").toString(), QStringLiteral("в пятницу"));
    EXPECT_EQ(item(QStringLiteral("summary.task.2"))->property("ownerName").toString(), QStringLiteral("Мария"));
    // Checks that the build was stored in the library file and not merely drawn.
    EXPECT_EQ(storedDigestText(id), machineText);

    click(QStringLiteral("summary.copy"));
    // The copied text is what the engine would read aloud: it starts with the main text and may go
    // on with the rest of the summary.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), *SummaryEngine::shared().spokenText(id));
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(machineText));

    click(QStringLiteral("summary.edit"));
    ASSERT_TRUE(shown(QStringLiteral("summaryMain.field")));
    click(QStringLiteral("summaryMain.field"));
    // Select all, so that the typing replaces the machine text instead of being inserted into it.
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    type(QStringLiteral("Выпуск в пятницу, заметки на мне"));
    click(QStringLiteral("summaryMain.save"));
    EXPECT_FALSE(shown(QStringLiteral("summaryMain.field")));
    EXPECT_EQ(textOf(QStringLiteral("summaryMain.text")), QStringLiteral("Выпуск в пятницу, заметки на мне"));
    EXPECT_TRUE(shown(QStringLiteral("summaryMain.bar")));
    // Read back from the file: saving has to reach the disk at once, with no flush called by the
    // test.
    const auto saved = SummaryEdits::decode(editsFile());
    ASSERT_TRUE(saved);
    // The edit keeps the machine text beside the correction. The library's digest is overwritten
    // by the correction, as the next check shows, so this copy is what a return to the machine
    // text relies on.
    EXPECT_EQ(saved->at(id), (SummaryEdits::Edit{QStringLiteral("Выпуск в пятницу, заметки на мне"), 1, machineText}));
    EXPECT_EQ(storedDigestText(id), QStringLiteral("Выпуск в пятницу, заметки на мне"));
    EXPECT_EQ(AppState::shared().undoNotice(), SummaryEdits::saved);

    click(QStringLiteral("summary.edit"));
    // Returning to the machine text is an action of its own, with its own undo step: it removes
    // the bar and writes the machine text back into the digest.
    click(QStringLiteral("summaryMain.machine"));
    EXPECT_FALSE(shown(QStringLiteral("summaryMain.bar")));
    EXPECT_EQ(textOf(QStringLiteral("summaryMain.text")), machineText);
    EXPECT_EQ(storedDigestText(id), machineText);

    // Two steps are undone, last first: this one takes back the return to the machine text and
    // restores the correction with its bar, the next takes back the correction itself.
    AppState::shared().undo();
    settle();
    EXPECT_TRUE(shown(QStringLiteral("summaryMain.bar")));
    EXPECT_EQ(storedDigestText(id), QStringLiteral("Выпуск в пятницу, заметки на мне"));
    AppState::shared().undo();
    settle();
    EXPECT_FALSE(shown(QStringLiteral("summaryMain.bar")));
    EXPECT_EQ(storedDigestText(id), machineText);
    // After both undos the file still decodes, to an empty set of edits.
    EXPECT_EQ(SummaryEdits::decode(editsFile()), SummaryEdits::Edits{});
}

TEST_F(SummaryTabWindowTest, ACorrectionMadeBeforeARestartShowsWithItsBarAndTheMachineTextComesBack) {
    int made = 0;
    {
        // The earlier run's undo list and notices are gone with it; nothing of this run's shell is made yet.
        const SummaryHooks summaryHooks = std::exchange(SummaryHooks::shared(), {});
        // Swaps in empty hooks and keeps the filled ones, so that saving the correction below
        // cannot register an undo or show a notice in this run's shell.
        LibraryHooks& libraryHooks = LibraryHooks::shared();
        const auto libraryUndo = std::exchange(libraryHooks.registerUndo, nullptr);
        const auto libraryNotice = std::exchange(libraryHooks.showNotice, nullptr);
        // A library and an edits store of their own, over the same files as the shared ones. The
        // shared ones learn of the changes when they are reopened after this block.
        Library library;
        SummaryEdits edits(library);
        made = addRecording(library, QStringLiteral("S-earlier"), QStringLiteral("Планёрка"));
        SorvelLink::Digest digest;
        digest.text = machineText;
        digest.decisions = {QStringLiteral("Выпускаем в пятницу")};
        // The digest must be stored before the correction is saved, as saving replaces its text.
        library.storeSummary(digest, made);
        edits.begin(made, machineText);
        edits.setDraft(QStringLiteral("Правка до перезапуска"));
        // begin, setDraft and save are the calls behind the edit button, the field and the save
        // button, made here without a window.
        edits.save();
        // The flush puts the record and its digest on disk before the shared library reads them.
        library.flush();
        // Hooks go back before the window is made: the undo at the end of this test needs the
        // shell's own.
        SummaryHooks::shared() = summaryHooks;
        libraryHooks.registerUndo = libraryUndo;
        libraryHooks.showNotice = libraryNotice;
    }
    // This run starts: it reads what the earlier one left.
    readTheStoresAgain();
    ASSERT_NO_FATAL_FAILURE(start(made));
    ASSERT_TRUE(showsView(QStringLiteral("server"))) << tabView();
    // The corrected text comes from the file, and the bar shows that the tab still knows it for a
    // correction.
    EXPECT_EQ(textOf(QStringLiteral("summaryMain.text")), QStringLiteral("Правка до перезапуска"));
    EXPECT_TRUE(shown(QStringLiteral("summaryMain.bar")));

    click(QStringLiteral("summary.edit"));
    click(QStringLiteral("summaryMain.machine"));
    EXPECT_EQ(storedDigestText(made), machineText) << "the machine text survives the restart";
    EXPECT_EQ(textOf(QStringLiteral("summaryMain.text")), machineText);
    // The undo list of this run holds the return to the machine text, so undo brings back a
    // correction that was made before the restart.
    AppState::shared().undo();
    settle();
    EXPECT_EQ(textOf(QStringLiteral("summaryMain.text")), QStringLiteral("Правка до перезапуска"));
    EXPECT_EQ(storedDigestText(made), QStringLiteral("Правка до перезапуска"));
}

TEST_F(SummaryTabWindowTest, TheCardsTakeThePlaceOfTheSummaryAndTheServerHearsNothing) {
    ASSERT_NO_FATAL_FAILURE(start());
    // Added after start(), so id still means the first record, the one open in the window.
    const int other = addRecording(Library::shared(), QStringLiteral("S-other"), QStringLiteral("Другая"));

    // Exhausted windows: only the limit card, nothing sent; room again takes it away.
    const QDateTime now = QDateTime::currentDateTime();
    // The first window is used up (1) while the second is half used: one exhausted window is
    // enough for the limit card.
    Limits::shared().setServer(Limits::ServerWindows{1, now.addSecs(3600), 0.5, now.addDays(3)});
    click(QStringLiteral("summary.build"));
    EXPECT_TRUE(showsView(QStringLiteral("limit")));
    EXPECT_FALSE(shown(QStringLiteral("summary.build")));
    // The click itself must have been stopped before any request; the count would show one sent
    // behind the card.
    EXPECT_EQ(summariser.requestCount(), 0);
    // The same window at 0.2 has room again. The tab returns to not built without a new click, so
    // the blocked press was not kept for later.
    Limits::shared().setServer(Limits::ServerWindows{0.2, now.addSecs(3600), 0.5, now.addDays(3)});
    settle();
    EXPECT_TRUE(showsView(QStringLiteral("notBuilt")));

    // A failure shows on its own record only.
    summariser.enqueue(doubles::HttpResponse::json(R"({"detail": "boom"})", 500));
    click(QStringLiteral("summary.build"));
    ASSERT_TRUE(test::waitUntil([&] { return showsView(QStringLiteral("failed")); }));
    EXPECT_EQ(textOf(QStringLiteral("summary.failure")), QStringLiteral("Сервер ответил кодом 500"));
    // The failure belongs to a record: opening the other one shows not built, and coming back
    // shows the failure again without another request.
    AppState::shared().openItem(other, Filter::all);
    settle();
    EXPECT_TRUE(showsView(QStringLiteral("notBuilt"))) << "another record's failure is not this one's";
    AppState::shared().openItem(id, Filter::all);
    settle();
    EXPECT_TRUE(showsView(QStringLiteral("failed")));

    // Local-only: only the account card.
    const int before = summariser.requestCount();
    AuthState::shared().setLocalOnly(true);
    settle();
    // Local-only goes ahead of the failure that the record still has, which is why the retry
    // button must be gone too.
    EXPECT_TRUE(showsView(QStringLiteral("account")));
    EXPECT_FALSE(shown(QStringLiteral("summary.retry")));
    EXPECT_EQ(textOf(QStringLiteral("needsAccount.heading")), QStringLiteral("Чтобы собрать саммари своей записи, нужен вход"));
    EXPECT_EQ(summariser.requestCount(), before);
}

TEST_F(SummaryTabWindowTest, TheIntroductionShowsItsSampleAndItsSimulatedBuildCanBeCancelled) {
    // Passing the introduction's id keeps start() from hiding it and from adding a recording.
    ASSERT_NO_FATAL_FAILURE(start(introduction));
    ASSERT_TRUE(showsView(QStringLiteral("sample"))) << tabView();
    EXPECT_TRUE(shown(QStringLiteral("summaryPoint.0")));
    // Index 3 is the fourth point: the sample is drawn as a list and not just by its first entry.
    EXPECT_TRUE(shown(QStringLiteral("summaryPoint.3")));
    EXPECT_EQ(item(QStringLiteral("summary.task.2"))->property("ownerName").toString(), QStringLiteral("Олег"))
        << "the sample colleague is the introduction's own voice";
    click(QStringLiteral("summary.copy"));
    // With no engine text and no correction the copy falls back to the sample's main text.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), SummaryData::mainText);

    click(QStringLiteral("summary.rebuild"));
    // The simulated build runs without the server, so it is waited for and then cancelled through
    // a button that server builds do not have.
    ASSERT_TRUE(test::waitUntil([&] { return showsView(QStringLiteral("building")); }));
    click(QStringLiteral("summary.cancel"));
    EXPECT_TRUE(showsView(QStringLiteral("notBuilt"))) << tabView();
    EXPECT_EQ(summariser.requestCount(), 0) << "the sample's build is simulated";
}

// Fault mended: the record menu's «Прочитать саммари вслух» asked the summary service alone, so on
// the introduction, whose sample the tab shows and reads, it said the summary was not built.
TEST_F(SummaryTabWindowTest, TheRecordMenuReadsAloudTheSummaryTheTabReads) {
    ASSERT_NO_FATAL_FAILURE(start(introduction));
    ASSERT_TRUE(showsView(QStringLiteral("sample"))) << tabView();
    QStringList read;
    // Replaces the hook that fillHooks() set in the constructor, so the text to be read is
    // collected instead of spoken.
    DetailHooks::shared().readSummaryAloud = [&read](const QString& text) { read.append(text); };
    click(QStringLiteral("summary.read"));
    click(QStringLiteral("detail.menu"));
    click(QStringLiteral("detail.menu.readSummary"));
    // Two equal entries, one from the tab's button and one from the record's menu: both paths must
    // arrive at the same text.
    EXPECT_EQ(read, QStringList({SummaryData::mainText, SummaryData::mainText}));
    EXPECT_NE(AppState::shared().undoNotice().value_or(QString()),
              QStringLiteral("Саммари ещё не собрано - читать нечего"));
}

TEST_F(SummaryTabWindowTest, AtTheLeastWindowSizeTheScrollHintKeepsOffTheTextAndSaveStaysWhereItWas) {
    Library& library = Library::shared();
    library.hideIntroduction();
    // The record and its long digest are made before start(), so the tab opens on the finished
    // summary and no build is needed.
    const int made = addRecording(library, QStringLiteral("S-long"), QStringLiteral("Планёрка"));
    QStringList paragraphs;
    // Eight paragraphs with blank lines between them are there to overflow the least window
    // height, without which no scroll hint would be shown.
    for (int i = 1; i <= 8; ++i)
        paragraphs.append(QStringLiteral("Пункт %1: команда обсудила сроки выпуска, тесты установщика на чистой "
                                         "машине и то, кто разошлёт заметки к выпуску.")
                              .arg(i));
    SorvelLink::Digest digest;
    digest.text = paragraphs.join(QStringLiteral("\n\n"));
    digest.decisions = {QStringLiteral("Выпускаем в пятницу")};
    library.storeSummary(digest, made);
    ASSERT_NO_FATAL_FAILURE(start(made));
    window->resize(window->minimumSize());
    settle();
    // Confirms that the window took its least size: the geometry checks below mean little in a
    // larger one.
    ASSERT_EQ(window->size(), QSize(AppState::widthThreshold(false), 620));
    ASSERT_TRUE(showsView(QStringLiteral("server"))) << tabView();
    const auto rectOf = [this](const QString& name) { return test::sceneItemRect(window->contentItem(), name); };

    // The hint is awaited and then given time to settle, so that its final rectangle is compared
    // and not one from the middle of a movement.
    ASSERT_TRUE(test::waitUntil([&] { return shown(QStringLiteral("scrollHint.button")); }));
    settle();
    EXPECT_FALSE(rectOf(QStringLiteral("scrollHint.button")).intersects(rectOf(QStringLiteral("detail.content"))))
        << "the hint lies over the summary";

    click(QStringLiteral("summary.edit"));
    ASSERT_TRUE(shown(QStringLiteral("summaryMain.field")));
    // Measured before the text is shortened: replacing eight paragraphs with one word must not
    // move the button.
    const double saveAt = rectOf(QStringLiteral("summaryMain.save")).y();
    item(QStringLiteral("summaryMain.field"))->forceActiveFocus();
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    type(QStringLiteral("Короче"));
    settle();
    EXPECT_EQ(textOf(QStringLiteral("summaryMain.field")), QStringLiteral("Короче"));
    EXPECT_EQ(rectOf(QStringLiteral("summaryMain.save")).y(), saveAt) << "«Сохранить» moved as the text got shorter";
    // Drops the open draft: the edits store is shared and would otherwise carry it beyond this
    // test.
    SummaryEdits::shared().cancel();
}

namespace {

// The summary tab's tasks on a fixed Wednesday in Moscow: the stores' files, the rows, the add line
// and the task calendar, all through the window.
class MeetingTasksWindowTest : public SummaryTabWindowTest {
protected:
    // Runs after the base constructor and before start(), so the stores are ready and the window
    // is made with the zone and the date in place. tzset() makes the C library read the changed
    // TZ, which the date constructed by the clock depends on.
    MeetingTasksWindowTest() {
        zone.set("TZ", "Europe/Moscow");
        ::tzset();
        // Noon on 11 March 2026, a Wednesday: the nearest working day after it is Thursday the
        // 12th. Moscow is three hours ahead of UTC, so midnight on the 12th is stored as
        // 2026-03-11T21:00:00Z.
        Cal::clock() = [] { return QDateTime(QDate(2026, 3, 11), QTime(12, 0)); };
    }
    ~MeetingTasksWindowTest() override {
        // The clock is a shared function and would keep later tests on the fixed day. This body
        // runs before the base destructor and before the members go.
        Cal::clock() = [] { return QDateTime::currentDateTime(); };
        zone.restore();
        ::tzset();
    }

    // Anna's dated task is in both forms of the answer. The full form adds one for the user
    // without a date and one with neither owner nor date; the short form leaves those two out to
    // test what a rebuild drops.
    static Json tasksAnswer(bool withAll) {
        Json items = Json::array();
        if (withAll) items.push_back({{"text", "Разослать заметки к выпуску"}, {"assignee", "я"}});
        // Carries both the spoken words and a calendar date; the row and the file are expected to
        // follow the date, 13 March.
        items.push_back({{"text", "Прогнать тесты установщика"},
                         {"assignee", "Анна"},
                         {"due", "до пятницы"},
                         {"due_date", "2026-03-13"}});
        if (withAll) items.push_back({{"text", "Обновить документацию"}});
        return Json{{"summary", machineText.toStdString()},
                    {"title", "Планёрка релиза"},
                    {"key_points", Json::array({"Сборка почти готова"})},
                    {"decisions", Json::array({"Выпускаем в пятницу"})},
                    {"action_items", items}};
    }
    void build(const Json& result) {
        // Queued before the click, so the answer is waiting when the request arrives.
        summariser.enqueue(doubles::HttpResponse::json(doubles::SummarizeServerDouble::answerBody(result)));
        const int asked = summariser.requestCount();
        // A first build and a rebuild have different buttons, and the one that shows tells which
        // case this is.
        click(shown(QStringLiteral("summary.build")) ? QStringLiteral("summary.build") : QStringLiteral("summary.rebuild"));
        // The view alone is not enough: on a rebuild the earlier summary may still be on screen,
        // so the request count must have grown as well.
        ASSERT_TRUE(test::waitUntil([&] { return summariser.requestCount() > asked && showsView(QStringLiteral("server")); }))
            << tabView();
        settle();
    }
    static Json dataFile(const QString& name) {
        QFile file(storage::SorvelStorage::current().dataDirectory() + QLatin1Char('/') + name);
        // A file that cannot be opened gives JSON null and a malformed one a discarded value,
        // because exceptions are off; neither equals the arrays that the tests expect.
        if (!file.open(QIODevice::ReadOnly)) return nullptr;
        return Json::parse(file.readAll().toStdString(), nullptr, false);
    }
    QString rowText(int row, const QString& part) const {
        return textOf(QStringLiteral("summary.task.%1.%2").arg(row).arg(part));
    }
    void hoverAndClick(const QString& row, const QString& button) {
        // The pointer is put on the row and left there for the settling time before the button
        // inside it is looked up.
        QTest::mouseMove(window, test::sceneItemCentre(window->contentItem(), row));
        settle();
        click(row + QLatin1Char('.') + button);
    }
    static QStringList calendarTitles() {
        QStringList titles;
        // Keeps the store's order, so a comparison with a list checks order as well as content.
        for (const ProtoTask& task : CalendarStore::shared().tasks()) titles.append(task.title);
        return titles;
    }

    // Times are stripped so that a journal line can be compared as a whole.
    static QStringList journal() { return test::withoutTimes(test::readLines(Trace::filePath())); }
    // The window as it is drawn, into SORVEL_TEST_SHOTS when that names a folder (for looking at it).
    void shoot(const QString& name) const {
        // Does nothing unless the variable is set, so no check may depend on the picture.
        const QString folder = qEnvironmentVariable("SORVEL_TEST_SHOTS");
        if (!folder.isEmpty()) window->grabWindow().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    test::ScopedEnvironment zone;
};

} // namespace

TEST_F(MeetingTasksWindowTest, ASummarysTasksAreFiledTickedAddedControlledAndDroppedThroughTheTab) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(build(tasksAnswer(true)));
    // Read after the build, as the calendar's source must carry the record's title as it stands
    // once the summary, which has a title of its own, has arrived.
    const QString meeting = Library::shared().item(id)->title;

    // The files hold the entries and the one task of the user's, and the journal counts them.
    const Json entries = dataFile(MeetingTasks::fileName);
    // The user's undated task is given the 12th by the app and a calendar task, 1001. Anna's has
    // the spoken 13th, stored as midnight in Moscow, 21:00Z on the 12th, and no calendar task. The
    // third has neither owner nor due, and those keys are left out rather than written as null.
    EXPECT_EQ(entries, Json::array({{{"added", false},
                                     {"assignee", "я"},
                                     {"calendarID", 1001},
                                     {"due", "2026-03-11T21:00:00Z"},
                                     {"dueSource", "app"},
                                     {"item", id},
                                     {"kind", "mine"},
                                     {"order", 1},
                                     {"removed", false},
                                     {"text", "Разослать заметки к выпуску"},
                                     {"touched", false}},
                                    {{"added", false},
                                     {"assignee", "Анна"},
                                     {"due", "2026-03-12T21:00:00Z"},
                                     {"dueSource", "spoken"},
                                     {"item", id},
                                     {"kind", "none"},
                                     {"order", 2},
                                     {"removed", false},
                                     {"text", "Прогнать тесты установщика"},
                                     {"touched", false}},
                                    {{"added", false},
                                     {"item", id},
                                     {"kind", "none"},
                                     {"order", 3},
                                     {"removed", false},
                                     {"text", "Обновить документацию"},
                                     {"touched", false}}}))
        << entries.dump(2);
    // The id is the calendarID of the first entry above, the link that ticks and drops follow.
    // Anna's task is not here: another person's task reaches the calendar when it is put on
    // control.
    EXPECT_EQ(dataFile(CalendarStore::fileName), Json::array({{{"day", "2026-03-11T21:00:00Z"},
                                                               {"done", false},
                                                               {"id", 1001},
                                                               {"inProgress", false},
                                                               {"ownerID", 0},
                                                               {"ownerName", "Ты"},
                                                               {"source", meeting.toStdString()},
                                                               {"time", "—"},
                                                               {"title", "Разослать заметки к выпуску"}}}));
    EXPECT_TRUE(journal().contains(QStringLiteral("состояние · задачи со встречи: всего 3, в календарь поставлено 1")))
        << journal().join('\n').toStdString();

    // The user's row: "Ты", the calendar chip and where its day came from; the others as the summary named them.
    EXPECT_EQ(rowText(0, QStringLiteral("ownerName")), QStringLiteral("Ты"));
    EXPECT_EQ(rowText(0, QStringLiteral("chipText")), QStringLiteral("В КАЛЕНДАРЕ · 12 МАРТА"));
    // Says that the day was chosen by the app, matching dueSource "app". Anna's row, with a spoken
    // day, must not show such a note.
    EXPECT_EQ(rowText(0, QStringLiteral("dueNote")), QStringLiteral("срок не звучал - поставили на ближайший рабочий день"));
    EXPECT_EQ(item(QStringLiteral("summary.task.0.chipIcon"))->property("name").toString(), QStringLiteral("calendar"));
    EXPECT_EQ(rowText(1, QStringLiteral("ownerName")), QStringLiteral("Анна"));
    EXPECT_EQ(rowText(1, QStringLiteral("chipText")), QStringLiteral("13 МАРТА"));
    EXPECT_FALSE(shown(QStringLiteral("summary.task.1.dueNote")));
    EXPECT_EQ(rowText(2, QStringLiteral("ownerName")), QStringLiteral("Не определён"));
    EXPECT_EQ(rowText(2, QStringLiteral("chipText")), QStringLiteral("БЕЗ СРОКА"));

    // A tick goes to the ticked tasks and to the calendar task.
    click(QStringLiteral("summary.task.0.tick"));
    // A tick is filed under the record's id and the task's text, "id|text", so it does not depend
    // on the row's place.
    EXPECT_EQ(dataFile(TaskChecks::fileName),
              Json::array({QStringLiteral("%1|Разослать заметки к выпуску").arg(id).toStdString()}));
    // Asserted before it is dereferenced: the lookup gives nothing for an id the calendar does not
    // have.
    ASSERT_TRUE(CalendarStore::shared().task(1001));
    EXPECT_TRUE(CalendarStore::shared().task(1001)->done);
    EXPECT_EQ(item(QStringLiteral("summary.task.0.tickIcon"))->property("name").toString(),
              QStringLiteral("checkmark.square.fill"));

    // Another person's task on control: a reminder on its spoken day.
    hoverAndClick(QStringLiteral("summary.task.1"), QStringLiteral("control"));
    EXPECT_TRUE(calendarTitles().contains(QStringLiteral("Проверить: Прогнать тесты установщика (Анна)")))
        << calendarTitles().join(" / ").toStdString();
    EXPECT_EQ(rowText(1, QStringLiteral("chipText")), QStringLiteral("НА КОНТРОЛЕ · 13 МАРТА"));

    // A hand task with Return; the same text again adds nothing.
    for (int round = 0; round < 2; ++round) {
        click(QStringLiteral("summary.addTask.button"));
        type(QStringLiteral("Забронировать переговорку "));
        QTest::keyClick(window, Qt::Key_Return);
        settle();
    }
    const auto added = MeetingTasks::shared().added(id);
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added.front().text, QStringLiteral("Забронировать переговорку"));
    EXPECT_EQ(rowText(3, QStringLiteral("text")), QStringLiteral("Забронировать переговорку"));
    EXPECT_EQ(rowText(3, QStringLiteral("chipText")), QStringLiteral("В КАЛЕНДАРЕ · 12 МАРТА"));
    // Counted in the calendar too, where a repeat could have left a second task although the list
    // of added ones has one.
    EXPECT_EQ(calendarTitles().count(QStringLiteral("Забронировать переговорку")), 1);

    // Rebuilt without the untouched tasks: they go, the user's with its calendar task; the
    // controlled one and the hand-added one stay.
    ASSERT_NO_FATAL_FAILURE(build(tasksAnswer(false)));
    // The user's task goes although it was ticked above: a tick does not count as a reason to keep
    // a task that the new summary no longer names.
    EXPECT_FALSE(MeetingTasks::shared().entry(id, QStringLiteral("Разослать заметки к выпуску")));
    EXPECT_FALSE(MeetingTasks::shared().entry(id, QStringLiteral("Обновить документацию")));
    EXPECT_FALSE(CalendarStore::shared().task(1001)) << "the dropped task's calendar task stays";
    // The reminder made by control and the hand-added task remain, in the order they were made;
    // 1001 is gone from between no others.
    EXPECT_EQ(calendarTitles(), (QStringList{QStringLiteral("Проверить: Прогнать тесты установщика (Анна)"),
                                             QStringLiteral("Забронировать переговорку")}));
    EXPECT_EQ(rowText(0, QStringLiteral("text")), QStringLiteral("Прогнать тесты установщика"));
    EXPECT_EQ(rowText(1, QStringLiteral("text")), QStringLiteral("Забронировать переговорку"));
    // The figures count the tasks of this summary: one named, none newly placed. The reminder and
    // the hand-added task are not part of them.
    EXPECT_TRUE(journal().contains(QStringLiteral("состояние · задачи со встречи: всего 1, в календарь поставлено 0")));

    // What a new run reads from the files is what this one holds.
    CalendarStore reread(std::nullopt);
    EXPECT_EQ(reread.tasks().size(), CalendarStore::shared().tasks().size());
    // Built on the reread calendar, so both files are loaded anew. Equal entries show that the
    // drops, the control and the addition were written and not held in memory alone.
    MeetingTasks rereadTasks(reread, TaskChecks::shared());
    EXPECT_EQ(rereadTasks.entries(), MeetingTasks::shared().entries());
}

// Fault mended: the control-date calendar hung from its row inside the summary's list, so the rows
// and the note after the task list were drawn over it, and the list cut off its lower part with
// the quick dates. With the row at the bottom of the view, the calendar now lies whole in the
// window above everything, shows only its own ground, and its quick date takes control.
TEST_F(MeetingTasksWindowTest, TheControlCalendarOfALowRowLiesWholeAboveTheList) {
    ASSERT_NO_FATAL_FAILURE(start());
    Json answer = tasksAnswer(true);
    // A single task for another person, so row 0 is the one that offers control and can be placed
    // as the test needs.
    answer["action_items"] = Json::array({{{"text", "Собрать отзывы"}, {"assignee", "Анна"}}});
    ASSERT_NO_FATAL_FAILURE(build(answer));
    const QString row = QStringLiteral("summary.task.0");
    QQuickItem* rowItem = item(row);
    ASSERT_NE(rowItem, nullptr);
    // Climbs from the row to the nearest ancestor that scrolls; the loop also stops at the top of
    // the tree, and the assertion below catches that.
    QQuickItem* list = rowItem->parentItem();
    while (list && !list->inherits("QQuickFlickable")) list = list->parentItem();
    ASSERT_NE(list, nullptr);
    // The row's bottom 40 points above the list's.
    const QRectF view = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
    // The distance the content must move. With the list's bottom at 900 and the row's at 300,
    // below is 300 - 860 = -560; adding it to contentY lowers the scroll position by 560 and
    // brings the row's bottom down to 860.
    const double below = test::sceneItemRect(window->contentItem(), row).bottom() - (view.bottom() - 40);
    list->setProperty("contentY", list->property("contentY").toReal() + below);
    settle();
    // Guards the set-up: a row left outside the view could not be hovered, and the test would then
    // say nothing about the calendar.
    ASSERT_LT(test::sceneItemRect(window->contentItem(), row).bottom(), view.bottom());

    hoverAndClick(row, QStringLiteral("control"));
    ASSERT_TRUE(test::waitUntil([&] { return shown(QStringLiteral("datePicker")); }));
    settle();
    shoot(QStringLiteral("control-calendar"));
    const QRectF calendar = test::sceneItemRect(window->contentItem(), QStringLiteral("datePicker"));
    // Whole inside the window, even though the row leaves only 40 points under it in the list.
    EXPECT_TRUE(QRectF(0, 0, window->width(), window->height()).contains(calendar))
        << calendar.y() << "+" << calendar.height() << " in " << window->height();

    // Down its left side, inside the outline, nothing of the page: no line or text that runs on
    // from beside the calendar into it.
    const QImage drawn = window->grabWindow();
    QStringList foreign;
    // Scene coordinates serve as pixel coordinates, which holds for a window drawn at a device
    // pixel ratio of 1. Sixteen lines at each end are left out of the comparison.
    for (int y = int(calendar.top()) + 16; y < int(calendar.bottom()) - 16; ++y) {
        const int inside = qGray(drawn.pixel(int(calendar.left()) + 3, y));
        const int beside = qGray(drawn.pixel(int(calendar.left()) - 6, y));
        // A line counts when it is light on both sides of the edge, as a page line running under
        // the calendar would be: 40 beside and 40 inside is reported. Light inside with dark
        // beside belongs to the calendar itself and is ignored.
        if (inside > 12 && beside > 12) foreign.append(QStringLiteral("%1: %2").arg(y).arg(inside));
    }
    EXPECT_TRUE(foreign.isEmpty()) << foreign.join(u' ').toStdString();
    // Its last row, the quick dates, is drawn: the first one's light title shows.
    const QRect quick = test::sceneItemRect(window->contentItem(), QStringLiteral("datePicker.quick.0")).toAlignedRect();
    // Visibility in the scene does not prove that an item escaped clipping, so light pixels are
    // counted in the drawn picture.
    int light = 0;
    for (int y = quick.top(); y <= quick.bottom(); ++y)
        for (int x = quick.left(); x <= quick.right(); ++x)
            if (qGray(drawn.pixel(x, y)) > 100) ++light;
    EXPECT_GT(light, 10) << "the quick dates are cut off";

    // Choosing a quick date both closes the calendar and puts the task on control. The chip's
    // start alone is compared, leaving the chosen day open.
    click(QStringLiteral("datePicker.quick.0"));
    EXPECT_FALSE(shown(QStringLiteral("datePicker")));
    EXPECT_TRUE(rowText(0, QStringLiteral("chipText")).startsWith(QStringLiteral("НА КОНТРОЛЕ · ")))
        << rowText(0, QStringLiteral("chipText")).toStdString();
}

// What one run filed, ticked, controlled and added shows again after a restart: the rows, the task
// board with no record open, and the home page's task list.
TEST_F(MeetingTasksWindowTest, ARestartShowsTheSameRowsBoardAndHomeList) {
    int made = 0;
    const QString own = QStringLiteral("Разослать заметки к выпуску");
    const QString annas = QStringLiteral("Прогнать тесты установщика");
    {
        // The earlier run: its own library and task stores over the same files.
        const SummaryHooks summaryHooks = std::exchange(SummaryHooks::shared(), {});
        LibraryHooks& libraryHooks = LibraryHooks::shared();
        const auto libraryUndo = std::exchange(libraryHooks.registerUndo, nullptr);
        const auto libraryNotice = std::exchange(libraryHooks.showNotice, nullptr);
        Library library;
        made = addRecording(library, QStringLiteral("S-earlier"), QStringLiteral("Планёрка"));
        SorvelLink::Digest digest;
        digest.text = machineText;
        // The same three texts are given to absorb() below; the tab draws its rows from the digest
        // and finds each one's entry by its text.
        digest.tasks = {own, annas, QStringLiteral("Обновить документацию")};
        library.storeSummary(digest, made);
        library.flush();
        // The tick as the earlier run saved it.
        QFile checks(storage::SorvelStorage::current().dataDirectory() + QLatin1Char('/') + TaskChecks::fileName);
        ASSERT_TRUE(checks.open(QIODevice::WriteOnly));
        // Written by hand in the file's own format, a JSON array of "id|text". The shared store
        // takes it in when it is reopened.
        checks.write(QStringLiteral("[\"%1|%2\"]").arg(made).arg(own).toUtf8());
        checks.close();

        // A calendar and a task store of their own, standing for the earlier run's; the shared
        // ones must get everything through the files.
        CalendarStore calendar(std::nullopt);
        MeetingTasks tasks(calendar, TaskChecks::shared());
        const Voice anna{100, QStringLiteral("Анна"), QColor("#F4EFE6")};
        // Arguments in turn: the record and its title, the tasks with their owners, the spoken
        // days by task text, and the voices that owners are matched with. Anna's task alone has a
        // day.
        tasks.absorb(made, QStringLiteral("Планёрка"),
                     {{own, QStringLiteral("я")}, {annas, QStringLiteral("Анна")}, {QStringLiteral("Обновить документацию"), std::nullopt}},
                     {{annas, QDate(2026, 3, 13).startOfDay()}}, {Voice::me(), anna});
        // The tick file and the calendar are separate stores, so the task is marked done in both:
        // the row's icon and the home page's completed list each have their source.
        calendar.setDone(*tasks.entry(made, own)->calendarID, true);
        // No wished day is given, and the expected chip is 11 March, today, not the spoken 13th
        // that was passed to absorb(). Control taken from the row in the other test lands on the
        // spoken day.
        tasks.takeControl(made, annas, QStringLiteral("Анна"), QStringLiteral("Планёрка"), std::nullopt, {Voice::me(), anna});
        ASSERT_TRUE(tasks.add(made, QStringLiteral("Забронировать переговорку"), QStringLiteral("Планёрка")));
        // Restored while the earlier run's stores are still alive, but before the shared ones
        // reopen and the window is made.
        SummaryHooks::shared() = summaryHooks;
        libraryHooks.registerUndo = libraryUndo;
        libraryHooks.showNotice = libraryNotice;
    }
    // This run starts: it reads what the earlier one left.
    readTheStoresAgain();
    ASSERT_NO_FATAL_FAILURE(start(made));
    ASSERT_TRUE(showsView(QStringLiteral("server"))) << tabView();
    EXPECT_EQ(rowText(0, QStringLiteral("text")), own);
    EXPECT_EQ(rowText(0, QStringLiteral("ownerName")), QStringLiteral("Ты"));
    EXPECT_EQ(rowText(0, QStringLiteral("chipText")), QStringLiteral("В КАЛЕНДАРЕ · 12 МАРТА"));
    EXPECT_EQ(item(QStringLiteral("summary.task.0.tickIcon"))->property("name").toString(),
              QStringLiteral("checkmark.square.fill"));
    EXPECT_EQ(rowText(1, QStringLiteral("chipText")), QStringLiteral("НА КОНТРОЛЕ · 11 МАРТА"))
        << "control taken without a wished day is today";
    EXPECT_EQ(rowText(2, QStringLiteral("chipText")), QStringLiteral("БЕЗ СРОКА"));
    // Hand-added tasks follow the summary's three, so this one is in row 3.
    EXPECT_EQ(rowText(3, QStringLiteral("text")), QStringLiteral("Забронировать переговорку"));
    shoot(QStringLiteral("summary-tab"));

    // No record open (no favourites to list): the board lists the open own task and the one on control.
    AppState::shared().setFilter(Filter::favourites);
    settle();
    ASSERT_TRUE(shown(QStringLiteral("taskBoard.page"))) << tabView();
    // The user's two tasks are the ticked one and the hand-added one; the ticked one is done,
    // which leaves one. The task on control is listed in its own section.
    EXPECT_EQ(textOf(QStringLiteral("taskBoard.headline")), QStringLiteral("1 твоя задача"));
    EXPECT_EQ(textOf(QStringLiteral("taskBoard.section.0.title")), QStringLiteral("На этой неделе"));
    EXPECT_TRUE(shown(QStringLiteral("taskBoard.control.task.0")));
    // Index 1 must be missing: one task was put on control, and the others must not slip into that
    // section.
    EXPECT_FALSE(shown(QStringLiteral("taskBoard.control.task.1")));
    shoot(QStringLiteral("task-board"));
    // The home page: both open tasks, and the done one folded.
    AppState::shared().show(Route::add);
    settle();
    ASSERT_TRUE(shown(QStringLiteral("meetingTasksHome")));
    // Two open tasks are the hand-added one and the reminder for Anna's; the one completed is the
    // user's ticked task.
    EXPECT_EQ(textOf(QStringLiteral("meetingTasksHome.count")), QStringLiteral("2"));
    EXPECT_EQ(textOf(QStringLiteral("meetingTasksHome.completedTitle")), QStringLiteral("Выполнено 1"));
    shoot(QStringLiteral("home"));
}

// The summary tab in the real window (offscreen), signed in against the identity double whose
// server also answers "/api/summarize" in the server's own wire format, over a real library record
// with stored turns and a named person. Each case is its own process.

#include "../Account/AccountTestSupport.h"
#include "DetailFixture.h"
#include "Account/AuthState.h"
#include "Account/Limits.h"
#include "Detail/SummaryTab.h"
#include "Journal/ConsentState.h"
#include "Library/Library.h"
#include "Library/LibraryHooks.h"
#include "ServerDoubles/SummarizeServerDouble.h"
#include "Shell/AppState.h"
#include "Shell/ProtoApp.h"
#include "SorvelStorage/SorvelStorage.h"
#include "SorvelStorage/UserDefaults.h"
#include "Summary/SummaryData.h"
#include "Summary/SummaryEdits.h"
#include "Summary/SummaryEngine.h"
#include "Summary/SummaryHooks.h"
#include "support/EventLoop.h"
#include "support/SceneItems.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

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

const QString machineText = QStringLiteral("Команда договорилась выпустить сборку в пятницу.");

class SummaryTabWindowTest : public test::HomeTest {
protected:
    SummaryTabWindowTest() {
        UserDefaults::standard()->setValue(QLatin1String(ConsentState::key), ConsentState::version);
        // The offscreen platform gives the focus to every window shown: the widget's panel stays off.
        UserDefaults::standard()->setValue(QStringLiteral("sorvel.proto.widget.form"), QString());
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        ProtoApp::fillHooks();
        server.mount([this](const auto& request, const QByteArray& path) {
            return summariser.answer(request, path);
        });
        wiring.install();
    }

    // The record with its turns: the user, and a voice bound to the person Анна.
    int addRecording(Library& library, const QString& session, const QString& title) {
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
        const Person person = LibraryHooks::shared().people.add(QStringLiteral("Анна"));
        library.setSpeaker(person.id, anna.id, id);
        return id;
    }

    // Fills the application's hooks, signs in, makes the record and opens its summary tab.
    void start(std::optional<int> existing = std::nullopt) {
        Library& library = Library::shared();
        if (existing != introduction) library.hideIntroduction();
        id = existing ? *existing : addRecording(library, QStringLiteral("S-summary"), QStringLiteral("Планёрка"));
        test::signInToTheDouble();
        window = test::openRecordWindow(engine, id, QSize(1400, 1000));
        ASSERT_NE(window, nullptr);
        settle();
        AppState::shared().setTab(DetailTab::summary);
        settle();
    }

    static constexpr int introduction = 1;
    static void settle() { test::spin(std::chrono::milliseconds(400)); }
    QQuickItem* item(const QString& name) const { return test::findSceneItem(window->contentItem(), name); }
    bool shown(const QString& name) const { return test::sceneItemShown(window->contentItem(), name); }
    bool showsView(const QString& view) const { return shown(QStringLiteral("summary.view.") + view); }
    // What the tab's state says it shows, for failure messages.
    std::string tabView() const {
        QQuickItem* body = item(QStringLiteral("detail.summaryBody"));
        auto* tab = body ? qobject_cast<SummaryTab*>(body->property("summaryTab").value<QObject*>()) : nullptr;
        return tab ? tab->view().toStdString() + " of " + std::to_string(tab->itemID())
                   : "no tab; tab " + std::to_string(int(AppState::shared().tab())) + ", screen " +
                         std::to_string(shown(QStringLiteral("detailScreen"))) + ", current " +
                         std::to_string(AppState::shared().currentID()) + " of " + std::to_string(id);
    }
    void click(const QString& name) {
        ASSERT_TRUE(test::waitUntil([&] { return shown(name); })) << name.toStdString();
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, test::sceneItemCentre(window->contentItem(), name));
        settle();
    }
    void type(const QString& text) {
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, window, c == u' ' ? Qt::Key_Space : Qt::Key_A, QString(c), Qt::NoModifier);
        test::spin(std::chrono::milliseconds(50));
    }
    QString textOf(const QString& name) const {
        QQuickItem* found = item(name);
        return found ? found->property("text").toString() : QString();
    }
    // The digest's text as the library file holds it, read by a library of its own.
    static QString storedDigestText(int id) {
        Library::shared().flush();
        Library reread;
        const auto digest = reread.summary(id);
        return digest ? digest->text : QStringLiteral("<none>");
    }
    static QByteArray editsFile() {
        QFile file(storage::SorvelStorage::current().dataDirectory() + QLatin1Char('/') + SummaryEdits::fileName);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static Json answer() {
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
    test::AccountWiring wiring{server.baseURL(), test::tokenFileUnder(home)};
    int id = 0;
    QQmlApplicationEngine engine;
    QQuickWindow* window = nullptr;
};

} // namespace

TEST_F(SummaryTabWindowTest, BuildCopyCorrectReturnToTheMachineAndUndoThroughTheTab) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(showsView(QStringLiteral("notBuilt"))) << tabView();

    const auto held = summariser.holdNext();
    click(QStringLiteral("summary.build"));
    ASSERT_TRUE(held->waitUntilAttached());
    ASSERT_TRUE(test::waitUntil([&] { return showsView(QStringLiteral("building")); }));
    EXPECT_EQ(textOf(QStringLiteral("summary.step")), SummaryEngine::modelAtWork);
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
    EXPECT_EQ(storedDigestText(id), machineText);

    click(QStringLiteral("summary.copy"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), *SummaryEngine::shared().spokenText(id));
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(machineText));

    click(QStringLiteral("summary.edit"));
    ASSERT_TRUE(shown(QStringLiteral("summaryMain.field")));
    click(QStringLiteral("summaryMain.field"));
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    type(QStringLiteral("Выпуск в пятницу, заметки на мне"));
    click(QStringLiteral("summaryMain.save"));
    EXPECT_FALSE(shown(QStringLiteral("summaryMain.field")));
    EXPECT_EQ(textOf(QStringLiteral("summaryMain.text")), QStringLiteral("Выпуск в пятницу, заметки на мне"));
    EXPECT_TRUE(shown(QStringLiteral("summaryMain.bar")));
    const auto saved = SummaryEdits::decode(editsFile());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->at(id), (SummaryEdits::Edit{QStringLiteral("Выпуск в пятницу, заметки на мне"), 1, machineText}));
    EXPECT_EQ(storedDigestText(id), QStringLiteral("Выпуск в пятницу, заметки на мне"));
    EXPECT_EQ(AppState::shared().undoNotice(), SummaryEdits::saved);

    click(QStringLiteral("summary.edit"));
    click(QStringLiteral("summaryMain.machine"));
    EXPECT_FALSE(shown(QStringLiteral("summaryMain.bar")));
    EXPECT_EQ(textOf(QStringLiteral("summaryMain.text")), machineText);
    EXPECT_EQ(storedDigestText(id), machineText);

    AppState::shared().undo();
    settle();
    EXPECT_TRUE(shown(QStringLiteral("summaryMain.bar")));
    EXPECT_EQ(storedDigestText(id), QStringLiteral("Выпуск в пятницу, заметки на мне"));
    AppState::shared().undo();
    settle();
    EXPECT_FALSE(shown(QStringLiteral("summaryMain.bar")));
    EXPECT_EQ(storedDigestText(id), machineText);
    EXPECT_EQ(SummaryEdits::decode(editsFile()), SummaryEdits::Edits{});
}

TEST_F(SummaryTabWindowTest, ACorrectionMadeBeforeARestartShowsWithItsBarAndTheMachineTextComesBack) {
    int made = 0;
    {
        // The earlier run's undo list and notices are gone with it; nothing of this run's shell is made yet.
        const SummaryHooks summaryHooks = std::exchange(SummaryHooks::shared(), {});
        LibraryHooks& libraryHooks = LibraryHooks::shared();
        const auto libraryUndo = std::exchange(libraryHooks.registerUndo, nullptr);
        const auto libraryNotice = std::exchange(libraryHooks.showNotice, nullptr);
        Library library;
        SummaryEdits edits(library);
        made = addRecording(library, QStringLiteral("S-earlier"), QStringLiteral("Планёрка"));
        SorvelLink::Digest digest;
        digest.text = machineText;
        digest.decisions = {QStringLiteral("Выпускаем в пятницу")};
        library.storeSummary(digest, made);
        edits.begin(made, machineText);
        edits.setDraft(QStringLiteral("Правка до перезапуска"));
        edits.save();
        library.flush();
        SummaryHooks::shared() = summaryHooks;
        libraryHooks.registerUndo = libraryUndo;
        libraryHooks.showNotice = libraryNotice;
    }
    ASSERT_NO_FATAL_FAILURE(start(made));
    ASSERT_TRUE(showsView(QStringLiteral("server"))) << tabView();
    EXPECT_EQ(textOf(QStringLiteral("summaryMain.text")), QStringLiteral("Правка до перезапуска"));
    EXPECT_TRUE(shown(QStringLiteral("summaryMain.bar")));

    click(QStringLiteral("summary.edit"));
    click(QStringLiteral("summaryMain.machine"));
    EXPECT_EQ(storedDigestText(made), machineText) << "the machine text survives the restart";
    EXPECT_EQ(textOf(QStringLiteral("summaryMain.text")), machineText);
    AppState::shared().undo();
    settle();
    EXPECT_EQ(textOf(QStringLiteral("summaryMain.text")), QStringLiteral("Правка до перезапуска"));
    EXPECT_EQ(storedDigestText(made), QStringLiteral("Правка до перезапуска"));
}

TEST_F(SummaryTabWindowTest, TheCardsTakeThePlaceOfTheSummaryAndTheServerHearsNothing) {
    ASSERT_NO_FATAL_FAILURE(start());
    const int other = addRecording(Library::shared(), QStringLiteral("S-other"), QStringLiteral("Другая"));

    // Exhausted windows: only the limit card, nothing sent; room again takes it away.
    const QDateTime now = QDateTime::currentDateTime();
    Limits::shared().setServer(Limits::ServerWindows{1, now.addSecs(3600), 0.5, now.addDays(3)});
    click(QStringLiteral("summary.build"));
    EXPECT_TRUE(showsView(QStringLiteral("limit")));
    EXPECT_FALSE(shown(QStringLiteral("summary.build")));
    EXPECT_EQ(summariser.requestCount(), 0);
    Limits::shared().setServer(Limits::ServerWindows{0.2, now.addSecs(3600), 0.5, now.addDays(3)});
    settle();
    EXPECT_TRUE(showsView(QStringLiteral("notBuilt")));

    // A failure shows on its own record only.
    summariser.enqueue(doubles::HttpResponse::json(R"({"detail": "boom"})", 500));
    click(QStringLiteral("summary.build"));
    ASSERT_TRUE(test::waitUntil([&] { return showsView(QStringLiteral("failed")); }));
    EXPECT_EQ(textOf(QStringLiteral("summary.failure")), QStringLiteral("Сервер ответил кодом 500"));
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
    EXPECT_TRUE(showsView(QStringLiteral("account")));
    EXPECT_FALSE(shown(QStringLiteral("summary.retry")));
    EXPECT_EQ(textOf(QStringLiteral("needsAccount.heading")), QStringLiteral("Чтобы собрать саммари своей записи, нужен вход"));
    EXPECT_EQ(summariser.requestCount(), before);
}

TEST_F(SummaryTabWindowTest, TheIntroductionShowsItsSampleAndItsSimulatedBuildCanBeCancelled) {
    ASSERT_NO_FATAL_FAILURE(start(introduction));
    ASSERT_TRUE(showsView(QStringLiteral("sample"))) << tabView();
    EXPECT_TRUE(shown(QStringLiteral("summaryPoint.0")));
    EXPECT_TRUE(shown(QStringLiteral("summaryPoint.3")));
    EXPECT_EQ(item(QStringLiteral("summary.task.2"))->property("ownerName").toString(), QStringLiteral("Олег"))
        << "the sample colleague is the introduction's own voice";
    click(QStringLiteral("summary.copy"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), SummaryData::mainText);

    click(QStringLiteral("summary.rebuild"));
    ASSERT_TRUE(test::waitUntil([&] { return showsView(QStringLiteral("building")); }));
    click(QStringLiteral("summary.cancel"));
    EXPECT_TRUE(showsView(QStringLiteral("notBuilt"))) << tabView();
    EXPECT_EQ(summariser.requestCount(), 0) << "the sample's build is simulated";
}

TEST_F(SummaryTabWindowTest, AtTheLeastWindowSizeTheScrollHintKeepsOffTheTextAndSaveStaysWhereItWas) {
    Library& library = Library::shared();
    library.hideIntroduction();
    const int made = addRecording(library, QStringLiteral("S-long"), QStringLiteral("Планёрка"));
    QStringList paragraphs;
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
    ASSERT_EQ(window->size(), QSize(AppState::widthThreshold(false), 620));
    ASSERT_TRUE(showsView(QStringLiteral("server"))) << tabView();
    const auto rectOf = [this](const QString& name) { return test::sceneItemRect(window->contentItem(), name); };

    ASSERT_TRUE(test::waitUntil([&] { return shown(QStringLiteral("scrollHint.button")); }));
    settle();
    EXPECT_FALSE(rectOf(QStringLiteral("scrollHint.button")).intersects(rectOf(QStringLiteral("detail.content"))))
        << "the hint lies over the summary";

    click(QStringLiteral("summary.edit"));
    ASSERT_TRUE(shown(QStringLiteral("summaryMain.field")));
    const double saveAt = rectOf(QStringLiteral("summaryMain.save")).y();
    item(QStringLiteral("summaryMain.field"))->forceActiveFocus();
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    type(QStringLiteral("Короче"));
    settle();
    EXPECT_EQ(textOf(QStringLiteral("summaryMain.field")), QStringLiteral("Короче"));
    EXPECT_EQ(rectOf(QStringLiteral("summaryMain.save")).y(), saveAt) << "«Сохранить» moved as the text got shorter";
    SummaryEdits::shared().cancel();
}

// The update checker against a loopback feed, on a manual clock.

#include "SorvelStorage/UserDefaults.h"
#include "UpdateWorld.h"
#include "Updates/Updates.h"
#include "support/EventLoop.h"
#include "support/LoopbackHttpServer.h"
#include "support/RunTask.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

using namespace sorvel;
using namespace sorvel::proto;
using namespace sorvel::test;

namespace {

class UpdateFeedTest : public ::testing::Test {
protected:
    UpdateWorld world;
    LoopbackHttpServer server;
    qint64 running = 100;
    QList<std::pair<UpdateWord, UpdateTrigger>> prepared;
    int stops = 0;
    int notesShown = 0;
    QList<QUrl> opened;
    ProtoAppVersion::Channel channel = ProtoAppVersion::Channel::stable;
    std::unique_ptr<Updates> updates;

    void SetUp() override { make(); }

    void make() {
        Updates::Bindings bindings = Updates::live();
        bindings.address = [this] { return std::optional<QUrl>(server.url(QStringLiteral("/app/linux/update.json"))); };
        bindings.notify = world.notify();
        bindings.announce = world.announce();
        bindings.journal = world.journalLine();
        bindings.diagnostics = world.diagnostics();
        bindings.prepare = [this](const UpdateWord& word, UpdateTrigger trigger) { prepared.append({word, trigger}); };
        bindings.clock = world.clock.clock();
        bindings.raiseStop = [this] { ++stops; };
        bindings.showNotes = [this] { ++notesShown; };
        bindings.openUrl = [this](const QUrl& url) {
            opened.append(url);
            return true;
        };
        bindings.channel = channel;
        bindings.currentBuild = [this] { return running; };
        bindings.versionText = QStringLiteral("1.3.0");
        updates = std::make_unique<Updates>(std::move(bindings));
    }

    void answer(int status, const QByteArray& body) {
        HttpResponse response;
        response.status = status;
        response.body = {{body}};
        server.enqueue(response);
    }

    static QVariant stored(const QString& key) { return UserDefaults::standard()->value(key); }
};

} // namespace

// Bodies the checker must refuse whole, and statuses other than exactly 200.
TEST_F(UpdateFeedTest, AnAnswerIsTakenWholeOrNotAtAll) {
    struct Case {
        int status;
        QByteArray body;
        UpdateCheckFailure expected;
    };
    const QList<Case> cases{
        {200, R"({"latest":"105","minimum":1})", {UpdateCheckFailure::Case::unreadable}},
        {200, R"({"latest":105})", {UpdateCheckFailure::Case::unreadable}},
        {200, R"({"latest":105,"minimum":1,"notes":[{"build":101}]})", {UpdateCheckFailure::Case::unreadable}},
        {200, R"({"latest":105.5,"minimum":1})", {UpdateCheckFailure::Case::unreadable}},
        {200, "not json", {UpdateCheckFailure::Case::unreadable}},
        {200, R"({"latest":105,"minimum":1,"pad":")" + QByteArray(UpdateWord::maxBody, 'x') + R"("})",
         {UpdateCheckFailure::Case::unreadable}},
        {204, {}, {UpdateCheckFailure::Case::status, 204}},
        {500, "oops", {UpdateCheckFailure::Case::status, 500}},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.body.left(60).toStdString());
        answer(item.status, item.body);
        runTask(updates->checkNow());
        EXPECT_EQ(updates->failure(), item.expected);
        EXPECT_FALSE(stored(QStringLiteral("sorvel.proto.update.word")).isValid());
        EXPECT_EQ(updates->stand(), UpdateStand::fine());
        EXPECT_TRUE(world.notices.last().startsWith(QStringLiteral("Проверить обновления не получилось. ")));
    }
    EXPECT_EQ(updates->standLine(), QStringLiteral("Проверить не получилось. Сервер обновлений сейчас недоступен. Попробуй позже."));
    ASSERT_FALSE(world.warnings.isEmpty());
    EXPECT_EQ(world.warnings.last().second.value(QStringLiteral("status_code")), QStringLiteral("500"));
    EXPECT_EQ(world.warnings.last().second.value(QStringLiteral("trigger")), QStringLiteral("button"));
}

TEST_F(UpdateFeedTest, ANewerBuildIsStoredReportedAndHandedToTheDownload) {
    answer(200, R"({"latest":105,"latestName":null,"minimum":90})");
    runTask(updates->checkNow());
    EXPECT_EQ(updates->failure(), std::nullopt);
    EXPECT_EQ(updates->stand().which, UpdateStand::Case::newer);
    EXPECT_EQ(updates->standLine(), QStringLiteral("Есть свежее: 105 · сборка 105"));
    EXPECT_EQ(world.notices.last(), QStringLiteral("Есть версия 105"));
    ASSERT_EQ(prepared.size(), 1);
    EXPECT_EQ(prepared[0].second, UpdateTrigger::button);
    EXPECT_EQ(stored(QStringLiteral("sorvel.proto.update.word")).toByteArray(), QByteArray(R"({"latest":105,"latestName":null,"minimum":90})"));
    EXPECT_EQ(world.journal.last(), QStringLiteral("состояние обновления: свежая 105, минимальная 90, у нас 100"));
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(server.requests().first().path(), QByteArray("/app/linux/update.json"));
}

TEST_F(UpdateFeedTest, ANamelessOrBlankNamedBuildIsCalledByItsNumber) {
    for (const char* name : {"null", R"("")", R"(" \t")"}) {
        SCOPED_TRACE(name);
        answer(200, R"({"latest":105,"latestName":)" + QByteArray(name) + R"(,"minimum":90})");
        runTask(updates->checkNow());
        EXPECT_EQ(updates->standLine(), QStringLiteral("Есть свежее: 105 · сборка 105"));
        EXPECT_EQ(world.notices.last(), QStringLiteral("Есть версия 105"));
    }
}

TEST_F(UpdateFeedTest, ABuildBelowTheMinimumIsTooOldAndSaysSo) {
    answer(200, R"({"latest":105,"latestName":"1.5.0","minimum":101,"download":"https://sorvel.ru/SORVEL.sorvelpkg"})");
    runTask(updates->checkNow());
    EXPECT_EQ(updates->stand().which, UpdateStand::Case::tooOld);
    EXPECT_TRUE(world.journal.contains(QStringLiteral("ОТКАЗ обновления: версия 100 больше не поддерживается")));
    EXPECT_EQ(updates->standLine(), QStringLiteral("Эта версия больше не поддерживается, нужна 1.5.0 · сборка 105"));
    EXPECT_TRUE(prepared.isEmpty());
    updates->download();
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://sorvel.ru/SORVEL.sorvelpkg"))});
}

TEST_F(UpdateFeedTest, OnlyASecureDownloadAddressIsOpened) {
    answer(200, R"({"latest":105,"minimum":101,"download":"http://sorvel.ru/SORVEL.sorvelpkg"})");
    runTask(updates->checkNow());
    updates->download();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(world.notices.last(), QStringLiteral("Адрес загрузки не пришёл - напишите нам"));
}

TEST_F(UpdateFeedTest, TheLaunchCollectsTheNotesOfTheSkippedBuilds) {
    {
        auto settings = UserDefaults::standard();
        settings->setValue(QStringLiteral("sorvel.proto.update.word"),
                           QByteArray(R"({"latest":101,"minimum":1,"notes":[)"
                                      R"({"build":94,"lines":["a"]},{"build":96,"name":"1.2","lines":["b"]},)"
                                      R"({"build":100,"name":"1.3","date":"5 мая","lines":["c","d"]},{"build":101,"lines":["e"]}]})"));
        settings->setValue(QStringLiteral("sorvel.proto.update.seen"), 95);
        settings->setValue(QStringLiteral("sorvel.proto.update.next"), world.clock.now().addSecs(3600));
    }
    EXPECT_FALSE(updates->begin());
    ASSERT_EQ(updates->whatsNew().size(), 2);
    EXPECT_EQ(updates->whatsNew()[0].build, 100);
    EXPECT_EQ(updates->whatsNew()[1].build, 96);
    EXPECT_EQ(updates->whatsNewTitle(), QStringLiteral("Версия 1.3"));
    EXPECT_EQ(updates->whatsNewRows()[0].toMap().value(QStringLiteral("heading")).toString(), QStringLiteral("1.3 · 5 мая"));
    EXPECT_EQ(stored(QStringLiteral("sorvel.proto.update.seen")).toLongLong(), 100);
    ASSERT_EQ(prepared.size(), 1);
    EXPECT_EQ(prepared[0].second, UpdateTrigger::background);

    // revealNotes offers every stored note, those already seen too, without a request.
    runTask(updates->revealNotes());
    EXPECT_EQ(updates->whatsNew().size(), 4);
    EXPECT_EQ(notesShown, 1);
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(UpdateFeedTest, AnAutomaticFailureSchedulesTheNextCheckByItsKind) {
    updates->watchDaily();
    // Nothing stored: the first tick finds the check due.
    server.setHandler([](const HttpRequest&) { return HttpResponse{500}; });
    world.clock.advance(std::chrono::hours(1));
    ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 1 && !updates->automaticRunning(); }));
    EXPECT_EQ(stored(QStringLiteral("sorvel.proto.update.next")).toDateTime(), world.clock.now().addSecs(86400));
    EXPECT_EQ(world.announced.last().first, QStringLiteral("Не получилось проверить обновления"));
    EXPECT_EQ(updates->failure()->which, UpdateCheckFailure::Case::status);

    // A day later the feed is out of reach: an hour later again, and the user is told nothing.
    world.announced.clear();
    server.setHandler([](const HttpRequest&) {
        HttpResponse response;
        response.dropAfterBody = true;
        response.contentLength = false;
        response.headers = {{"Content-Length", "50"}};
        return response;
    });
    world.clock.advance(std::chrono::hours(24));
    ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 2 && !updates->automaticRunning(); }));
    EXPECT_EQ(stored(QStringLiteral("sorvel.proto.update.next")).toDateTime(), world.clock.now().addSecs(3600));
    EXPECT_TRUE(world.announced.isEmpty());
    EXPECT_EQ(updates->failure()->which, UpdateCheckFailure::Case::status);
    EXPECT_TRUE(world.journal.last().startsWith(QStringLiteral("состояние обновления: проверить не удалось (нет связи, URLError ")));
}

TEST_F(UpdateFeedTest, ABetaBuildNeverChecksOnItsOwn) {
    channel = ProtoAppVersion::Channel::beta;
    make();
    EXPECT_FALSE(updates->begin());
    updates->watchDaily();
    EXPECT_FALSE(updates->ticking());
    runTask(updates->checkNow());
    EXPECT_EQ(world.notices.last(), QStringLiteral("Бета-сборка: обновления ставятся вручную"));
    EXPECT_EQ(updates->standLine(), QStringLiteral("Бета-сборка: обновления ставятся вручную"));
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(UpdateFeedTest, TheStatusLineSaysWhenTheLastGoodCheckWas) {
    EXPECT_EQ(updates->standLine(), QStringLiteral("Приложение спросит сервер само, раз в сутки"));
    answer(200, R"({"latest":100,"minimum":90})");
    runTask(updates->checkNow());
    EXPECT_EQ(world.notices.last(), QStringLiteral("У вас свежая версия"));
    EXPECT_EQ(updates->standLine(), QStringLiteral("Версия свежая · проверено сегодня"));
    world.clock.advance(std::chrono::hours(24 * 3));
    EXPECT_EQ(updates->standLine(), QStringLiteral("Версия свежая · проверено 16 декабря"));
}

TEST_F(UpdateFeedTest, AnUnparsableAddressInTheEnvironmentIsNoAddress) {
    ScopedEnvironment environment;
    environment.set("SORVEL_UPDATE_URL", "http://[::1");
    UserDefaults::standard()->setValue(QStringLiteral("sorvel.proto.update.url"), QStringLiteral("https://sorvel.ru/feed"));
    EXPECT_EQ(Updates::address(), std::nullopt);
}

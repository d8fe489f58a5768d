// The news state over the real development server on a manual clock: the fetch on appearance,
// the 300-second window for activations, the plain-http cover dropped, the grid's columns.
#include "DevServerTest.h"
#include "SorvelProto/News/NewsState.h"
#include "support/RunTask.h"

#include <gtest/gtest.h>

namespace sorvel::test {
namespace {

using namespace std::chrono_literals;

class DevServerNewsTest : public DevServerTest {
protected:
    void SetUp() override {
        DevServerTest::SetUp();
        wiring.emplace(server.baseURL(), tokenFileUnder(home));
        wiring->install();
    }

    // The news requests the server logged so far.
    int newsRequests() { return int(server.console().count(QStringLiteral("GET /v4/api/news"))); }

    std::optional<AccountWiring> wiring;
};

TEST_F(DevServerNewsTest, AppearanceFetchesAndActivationWaitsForTheWindow) {
    proto::NewsState news(proto::NewsState::defaultFetch(), [this] { return manual.now(); });

    // The block comes on screen: one fetch, signed out as the news needs no account.
    api::test::await(news.refresh(true));
    ASSERT_EQ(news.error(), "") << server.console().toStdString();
    ASSERT_EQ(news.count(), 4);
    ASSERT_TRUE(waitUntil([&] { return newsRequests() == 1; })) << server.console().toStdString();

    // The plain-http cover is dropped; the article stays, with its link.
    const api::NewsArticle& notes = news.articles()[1];
    EXPECT_EQ(notes.id, "n-3");
    EXPECT_FALSE(notes.coverURL());
    EXPECT_TRUE(notes.destinationURL());
    EXPECT_TRUE(news.articles()[0].coverURL());
    EXPECT_EQ(news.articleList()[1].toMap().value(QStringLiteral("cover")).toString(), "");

    // Activations within 300 s fetch nothing; one after does.
    manual.advance(299s);
    api::test::await(news.refresh(false));
    EXPECT_EQ(newsRequests(), 1);
    manual.advance(1s);
    api::test::await(news.refresh(false));
    EXPECT_TRUE(waitUntil([&] { return newsRequests() == 2; })) << server.console().toStdString();

    // A clock set back waits for a forced refresh.
    manual.advance(-3600s);
    api::test::await(news.refresh(false));
    EXPECT_EQ(newsRequests(), 2);
    api::test::await(news.refresh(true));
    EXPECT_TRUE(waitUntil([&] { return newsRequests() == 3; }));
}

TEST_F(DevServerNewsTest, AFailureKeepsTheEarlierArticlesAndTheNextSuccessClearsIt) {
    int calls = 0;
    bool failing = false;
    const proto::NewsState::Fetch real = proto::NewsState::defaultFetch();
    proto::NewsState news(
        [&]() -> QCoro::Task<api::NewsFeed> {
            ++calls;
            if (failing) throw api::APIError::transport(QStringLiteral("нет сети"));
            auto fetching = real();
            co_return co_await fetching;
        },
        [this] { return manual.now(); });
    api::test::await(news.refresh(true));
    ASSERT_EQ(news.count(), 4);
    failing = true;
    api::test::await(news.refresh(true));
    EXPECT_EQ(news.error(), "Не удалось загрузить новости");
    EXPECT_EQ(news.count(), 4);
    // The window still counts from the earlier success.
    manual.advance(10s);
    api::test::await(news.refresh(false));
    EXPECT_EQ(calls, 2);
    failing = false;
    api::test::await(news.refresh(true));
    EXPECT_EQ(news.error(), "");
}

TEST(NewsViews, ColumnsAndShowMoreFollowTheWidthAndTheCount) {
    const std::pair<double, int> widths[] = {{0, 1}, {433, 1}, {434, 2}, {657, 2}, {658, 3}, {2000, 3}};
    for (const auto& [width, columns] : widths)
        EXPECT_EQ(proto::NewsState::columnCount(width), columns) << width;
    EXPECT_EQ(proto::NewsState::moreTitle(3, false), "");
    EXPECT_EQ(proto::NewsState::moreTitle(4, false), "Показать ещё 1");
    EXPECT_EQ(proto::NewsState::moreTitle(12, false), "Показать ещё 9");
    EXPECT_EQ(proto::NewsState::moreTitle(12, true), "Свернуть");
}

} // namespace
} // namespace sorvel::test

// The news feed's records read strictly, its addresses kept only as https, and its request on the
// wire against a loopback server.
#include "APITestSupport.h"
#include "SorvelAPI/APIClient.h"
#include "SorvelAPI/InMemoryAccessTokenStore.h"
#include "SorvelAPI/NetworkAPITransport.h"
#include "SorvelAPI/NewsEndpoints.h"
#include "support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

namespace sorvel::api {
namespace {

NewsFeed read(const char* body) {
    return APIClient::decode<NewsFeed>(QByteArray(body), APIJSONCoding::makeDecoder);
}

TEST(NewsFeed, ReadingIsStrictAboutRequiredTexts) {
    const NewsFeed feed = read(R"({"items":[{"id":"1","title":"T","summary":"","body_text":"B","image_url":null,
                                   "link_url":null,"published_at":null,"extra":5}]})");
    ASSERT_EQ(feed.items.size(), 1);
    EXPECT_EQ(feed.items[0].summary, "");
    EXPECT_FALSE(feed.items[0].imageURL);
    EXPECT_FALSE(feed.items[0].linkURL);
    EXPECT_FALSE(feed.items[0].publishedAt);
    EXPECT_TRUE(read(R"({"items":[]})").items.isEmpty());

    for (const char* bad : {R"({})", R"({"items":[{"id":"1","title":"T","body_text":"B"}]})",
                            R"({"items":[{"id":1,"title":"T","summary":"S","body_text":"B"}]})",
                            R"({"items":[{"id":"1","title":"T","summary":"S","body_text":"B"},{"id":"2"}]})",
                            R"({"items":[{"id":"1","title":"T","summary":"S","body_text":"B","image_url":3}]})"}) {
        SCOPED_TRACE(bad);
        try {
            read(bad);
            ADD_FAILURE() << "read";
        } catch (const APIError& error) {
            EXPECT_EQ(error.kind(), APIError::Case::decoding);
        }
    }
}

TEST(NewsFeed, CoversAndLinksAreHttpsWithAHostAndNoUser) {
    const struct {
        const char* address;
        bool kept;
    } cases[] = {
        {"https://sorvel.example/a.png", true},
        {"http://sorvel.example/a.png", false},
        {"HTTPS://sorvel.example/a.png", true},  // QUrl folds the scheme; what reaches the view is https
        {"https://user@sorvel.example/a.png", false},
        {"https://user:pass@sorvel.example/a.png", false},
        {"https:///a.png", false},
        {"https:a.png", false},
        {"javascript:alert(1)", false},
        {"not a url", false},
        {"file:///etc/passwd", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        NewsArticle article;
        article.imageURL = QString::fromUtf8(c.address);
        article.linkURL = QString::fromUtf8(c.address);
        EXPECT_EQ(article.coverURL().has_value(), c.kept);
        EXPECT_EQ(article.destinationURL().has_value(), c.kept);
        if (c.kept) EXPECT_EQ(article.coverURL()->scheme(), "https");
    }
    EXPECT_FALSE(NewsArticle{}.coverURL());
}

TEST(NewsEndpoints, LatestIsAnUnauthenticatedGetWithAFifteenSecondWait) {
    sorvel::test::LoopbackHttpServer server;
    server.enqueue(sorvel::test::HttpResponse::json(R"({"items":[]})"));
    server.enqueue(sorvel::test::HttpResponse::json(R"({"detail":"no"})", 401));
    auto tokens = std::make_shared<InMemoryAccessTokenStore>();
    test::await(tokens->setAccessToken(QStringLiteral("tok")));
    const APIClient client({server.url(QStringLiteral("/v4/api"))}, std::make_shared<NetworkAPITransport>(), tokens,
                           nullptr, {}, diagnostics::DiagnosticsClient::noop());
    const APIEndpoint<NewsFeed> latest = NewsEndpoints::latest();
    EXPECT_EQ(latest.timeoutInterval, 15);
    EXPECT_TRUE(test::await(client.send(latest)).items.isEmpty());
    // A 401 is an ordinary failure: no refresh, no second request.
    const auto failed = test::apiFailure(client.send(latest));
    ASSERT_TRUE(failed);

    const QList<sorvel::test::HttpRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/v4/api/news");
    EXPECT_FALSE(requests[0].header("Authorization"));
    EXPECT_TRUE(requests[0].body.isEmpty());
}

} // namespace
} // namespace sorvel::api

// The server's share family: its records read and written by table, its three requests on the
// wire against a loopback server, and the public link.
#include "APITestSupport.h"
#include "SorvelAPI/APIClientShareBackend.h"
#include "SorvelAPI/APIJSONCoding.h"
#include "SorvelAPI/InMemoryAccessTokenStore.h"
#include "SorvelAPI/NetworkAPITransport.h"
#include "SorvelAPI/ShareEndpoints.h"
#include "support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

namespace sorvel::api {
namespace {

using sorvel::test::HttpResponse;
using test::await;

// Sends the text through APIClient's own decode, so a value that a record's reader refuses comes
// out as an APIError. The EXPECT_THROW checks below count on that type.
template <typename T>
T read(const char* text) {
    return APIClient::decode<T>(QByteArray(text), APIJSONCoding::makeDecoder);
}

// Encodes the value and parses the result again, so the comparisons below are between JSON values:
// key order and spacing in the encoder's output cannot fail a test.
nlohmann::json written(const auto& value) {
    return nlohmann::json::parse(APIJSONCoding::makeEncoder().encode(value).toStdString());
}

TEST(ShareRecords, IncomingSharesReadWithTheirDefaultsAndRules) {
    // With just these three keys present, the fields checked below show the reader's defaults.
    // Asking is allowed unless the server denies it, while showing sources has to be granted.
    const auto bare = read<IncomingShareSummaryResponse>(R"({"id":"i","slug":"s","title":"T"})");
    EXPECT_TRUE(bare.allowAsk);
    EXPECT_FALSE(bare.allowSources);
    EXPECT_EQ(bare.status, IncomingShareStatus::active);
    EXPECT_EQ(bare.audience, ShareAudience::unknown);
    EXPECT_TRUE(bare.graphIDs.isEmpty());
    EXPECT_FALSE(bare.graphID);
    EXPECT_EQ(bare.shareID, "");

    // The texts hold only the keys that matter to a case; the loop adds id, slug and title before
    // reading. The raw text is also the trace label, so a failure names its case.
    const struct {
        const char* json;
        std::function<void(const IncomingShareSummaryResponse&)> check;
    } cases[] = {
        {R"({"graph_ids":[],"graph_id":"g1"})", [](auto& r) { EXPECT_EQ(r.graphIDs, QStringList{"g1"}); }},
        {R"({"graph_ids":["a","b"],"graph_id":"c"})",
         [](auto& r) {
             // A non-empty graph_ids wins and graph_id is not merged into it. The single id
             // becomes the list only when the list is empty, as in the case before.
             EXPECT_EQ(r.graphIDs, (QStringList{"a", "b"}));
             EXPECT_EQ(r.graphID, "c");
         }},
        {R"({"audience":"Public"})", [](auto& r) { EXPECT_EQ(r.audience, ShareAudience::unknown); }},
        {R"({"audience":"sorvel"})", [](auto& r) { EXPECT_EQ(r.audience, ShareAudience::sorvel); }},
        {R"({"status":"gone"})", [](auto& r) { EXPECT_EQ(r.status, IncomingShareStatus::unknown); }},
        {R"({"revoked":true})", [](auto& r) { EXPECT_TRUE(r.isRevoked); }},
        {R"({"is_revoked":false,"revoked":true})", [](auto& r) { EXPECT_FALSE(r.isRevoked); }},
        {R"({"status":"access_required"})", [](auto& r) { EXPECT_TRUE(r.accessRequired); }},
        {R"({"status":"access_required","access_required":false})", [](auto& r) { EXPECT_FALSE(r.accessRequired); }},
        {R"({"description":"   \n"})", [](auto& r) { EXPECT_FALSE(r.description); }},
        {R"({"description":"  Отчёт  "})", [](auto& r) { EXPECT_EQ(r.description, "Отчёт"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        nlohmann::json json = nlohmann::json::parse(c.json);
        // Merges the three base keys into the case. A new case that sets id, slug or title itself
        // would have them overwritten here.
        json.update({{"id", "i"}, {"slug", "s"}, {"title", "T"}});
        c.check(read<IncomingShareSummaryResponse>(json.dump().c_str()));
    }
    // An audience text the reader doesn't know becomes unknown, but a value of the wrong JSON type
    // fails the whole record.
    EXPECT_THROW(read<IncomingShareSummaryResponse>(R"({"id":"i","slug":"s","title":"T","audience":3})"), APIError);
}

TEST(ShareRecords, PagesViewsAndDetails) {
    // These pages have no has_more key, so the flag follows from next_cursor being present. Even
    // an empty cursor counts as present; only its absence gives false.
    EXPECT_TRUE(read<IncomingSharesPageResponse>(R"({"next_cursor":"c2"})").hasMore);
    EXPECT_TRUE(read<IncomingSharesPageResponse>(R"({"next_cursor":""})").hasMore);
    const auto empty = read<IncomingSharesPageResponse>(R"({})");
    EXPECT_FALSE(empty.hasMore);
    EXPECT_TRUE(empty.items.isEmpty());

    // Without allow_ask a closed view reads as not askable, unlike the incoming share above, which
    // defaults to true. A missing status, checked next, counts as available.
    const auto view = read<PublicShareResponse>(R"({"view":{"slug":"s","title":"T","status":"closed"}})");
    EXPECT_FALSE(view.view.allowAsk);
    EXPECT_FALSE(view.view.isAvailable());
    EXPECT_TRUE(read<PublicShareResponse>(R"({"view":{"slug":"s","title":"T"}})").view.isAvailable());

    const char* summary = R"({"id":"1","slug":"s","graph_id":"g","graph_ids":["g"],"graph_title":"G","audience":"link",
        "revoked":false,"question_count":1,"guest_count":2,"guest_questions_limit":3,"purchased_questions":4,
        "spent_questions":5,"views":6})";
    // The object is left without its closing brace on purpose. One check appends whitelist_emails
    // and the brace, the other only the brace, so the two texts differ in that single key: an
    // empty list is accepted, a missing one is refused.
    const std::string detail = std::string(R"({"summary":)") + summary +
                               R"(,"description":"d","author_name":"a","author_avatar_url":"u","brand_color":"#fff",
        "suggested_questions":[],"ai_prompt":"p","allow_ask":true,"allow_sources":false,"branding_no_sorvel":false)";
    EXPECT_EQ(read<ShareDetailResponse>((detail + R"(,"whitelist_emails":[]})").c_str()).slug(), "s");
    EXPECT_THROW(read<ShareDetailResponse>((detail + "}").c_str()), APIError);
}

TEST(ShareRecords, RequestBodies) {
    // A password of blanks counts as none, and its key is left out instead of being sent as null
    // or as an empty text. Otherwise the password is trimmed, so " 1234 " goes out as "1234".
    EXPECT_EQ(written(PublicShareAccessRequest::make(QStringLiteral("   "), std::nullopt)), nlohmann::json::object());
    EXPECT_EQ(written(PublicShareAccessRequest::make(QStringLiteral(" 1234 "), std::nullopt)),
              (nlohmann::json{{"password", "1234"}}));
    // No list is given here, so graph_ids is filled from the trimmed single id: " g1 " yields "g1"
    // in both keys. The zero for purchased_questions is still written.
    const auto made = written(ShareCreateRequest::make(QStringLiteral(" g1 "), std::nullopt, QStringLiteral("link"), true,
                                                       false, 5, 0));
    EXPECT_EQ(made, (nlohmann::json{{"graph_id", "g1"}, {"graph_ids", {"g1"}}, {"audience", "link"}, {"allow_ask", true},
                                    {"allow_sources", false}, {"guest_questions_limit", 5}, {"purchased_questions", 0}}));
    // An explicitly empty list is not the same as no list. It goes out as an empty array and is
    // not filled from "g".
    EXPECT_EQ(written(ShareCreateRequest::make(QStringLiteral("g"), QStringList{}, {}, false, false, 0, 0))["graph_ids"],
              nlohmann::json::array());
}

TEST(ShareFamily, EachRequestOnTheWireAndBadSlugsRefusedUnsent) {
    sorvel::test::LoopbackHttpServer server;
    auto tokens = std::make_shared<InMemoryAccessTokenStore>(QStringLiteral("tok"));
    const APIClientShareBackend backend(APIClient({server.url(QStringLiteral("/v4/api"))},
                                                  std::make_shared<NetworkAPITransport>(), tokens, nullptr, {},
                                                  diagnostics::DiagnosticsClient::noop()));
    // Replies are handed out in the order they are queued, so the two pages must come before the
    // view that openPublicShare decodes.
    server.enqueue(HttpResponse::json(R"({"items":[]})"));
    server.enqueue(HttpResponse::json(R"({"items":[]})"));
    server.enqueue(HttpResponse::json(R"({"view":{"slug":"abc","title":"T"}})"));
    (void)await(backend.listIncomingShares(std::nullopt, 20));
    (void)await(backend.listIncomingShares(QStringLiteral("c 2"), 0));
    // The spaces and the line break around the slug are trimmed before it enters the path, hence
    // the target ending in /abc below.
    EXPECT_EQ(await(backend.openPublicShare(QStringLiteral(" abc\n"), PublicShareAccessRequest{})).view.slug, "abc");
    const auto requests = server.requests();
    // Stops the test here if a request is missing, because the lines below index into the list.
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[0].target, "/v4/api/shares/incoming?limit=20");
    // A limit of 0 is sent as it is, not taken as "no limit", and the space in the cursor is
    // written as %20.
    EXPECT_EQ(requests[1].target, "/v4/api/shares/incoming?limit=0&cursor=c%202");
    EXPECT_EQ(requests[2].method, "POST");
    EXPECT_EQ(requests[2].target, "/v4/api/public/shares/abc");
    // A request with no fields set still sends an empty JSON object, not an empty body.
    EXPECT_EQ(requests[2].body, "{}");
    EXPECT_EQ(requests[2].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[2].header("Authorization"), "Bearer tok");
    EXPECT_EQ(ShareEndpoints::incoming(std::nullopt, 1).timeoutInterval, 30);

    // A blank slug would leave the path without its last segment, and "." and ".." are dot
    // segments that URL resolution removes, which would lead to another path. No reply is queued
    // for them; the request count further down shows that nothing was sent.
    for (const QString& slug : {QStringLiteral("  "), QStringLiteral(".."), QStringLiteral(".")}) {
        const auto failed = test::apiFailure(backend.openPublicShare(slug, PublicShareAccessRequest{}));
        ASSERT_TRUE(failed) << slug.toStdString();
        EXPECT_EQ(failed->kind(), APIError::Case::transport);
    }
    EXPECT_EQ(test::apiFailure(backend.openPublicShare(QStringLiteral(" "), {}))->userText(),
              ShareEndpoints::blankSlugText);
    // "../admin" stays inside its one segment.
    server.enqueue(HttpResponse::json(R"({"view":{"slug":"x","title":"T"}})"));
    (void)await(backend.openPublicShare(QStringLiteral("../admin"), {}));
    // Three requests from the first part plus this one make four, so the refused slugs never
    // reached the server.
    EXPECT_EQ(server.requests().size(), 4);
    // The slash is escaped as %2F, so the dots are part of a longer segment and no longer climb a
    // level.
    EXPECT_EQ(server.requests().last().target, "/v4/api/public/shares/..%2Fadmin");
}

TEST(ShareFamily, ThePublicLinkIsOnTheServersHost) {
    const struct {
        const char* base;
        const char* slug;
        std::optional<QString> link;
    } cases[] = {
        {"https://api.example.ru/v4/api", " abc ", QStringLiteral("https://api.example.ru/public-share/abc")},
        {"http://127.0.0.1:8123/v4/api", "abc", QStringLiteral("http://127.0.0.1:8123/public-share/abc")},
        {"https://api.example.ru/v4/api", "  ", std::nullopt},
        {"/v4/api", "abc", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto link = SharePublicLinkBuilder::publicShareURL(QString::fromUtf8(c.slug),
                                                                 APIEnvironment{QUrl(QString::fromUtf8(c.base))});
        // Turns the optional URL into an optional text, so a missing link and a wrong one fail
        // through the same comparison.
        EXPECT_EQ(link ? std::optional(link->toString()) : std::nullopt, c.link) << c.base << " " << c.slug;
    }
}

} // namespace
} // namespace sorvel::api

#include "APITestSupport.h"
#include "SorvelAPI/APIError.h"
#include "SorvelAPI/APIRequestBuilder.h"
#include "SorvelAPI/APITimeouts.h"

#include <gtest/gtest.h>

namespace sorvel::api {
namespace {

APIRequestBuilder builderOn(const QString& base) {
    return APIRequestBuilder(APIEnvironment{QUrl(base)});
}

AnyAPIEndpoint endpoint(QString path, APIAuthRequirement auth = APIAuthRequirement::none(),
                        APIHeaders headers = {}) {
    AnyAPIEndpoint e;
    e.path = std::move(path);
    e.authRequirement = auth;
    e.headers = std::move(headers);
    return e;
}

struct JoinCase {
    const char* base;
    QString path;
    const char* expected;
};

TEST(APIRequestBuilderTest, JoinsTheBasePathWithTheEndpointPath) {
    const JoinCase cases[] = {
        {"https://sorvel.ru/v4/api", "/api/chats", "https://sorvel.ru/v4/api/chats"},
        {"https://sorvel.ru/v4/api", "/auth/refresh", "https://sorvel.ru/v4/api/auth/refresh"},
        {"https://sorvel.ru/v4/api", "/api/meetings/draft", "https://sorvel.ru/v4/api/meetings/draft"},
        {"https://sorvel.ru/v4/api", "api/x/", "https://sorvel.ru/v4/api/x"},
        {"https://sorvel.ru/v4/api", "", "https://sorvel.ru/v4/api"},
        {"https://sorvel.ru/v4/api", "/", "https://sorvel.ru/v4/api"},
        {"https://sorvel.ru/v4/api", "/api", "https://sorvel.ru/v4/api"},
        {"https://sorvel.ru/v4/api", "/api/api/x", "https://sorvel.ru/v4/api/api/x"},
        {"https://sorvel.ru/v4/api", "//api//memory//", "https://sorvel.ru/v4/api/memory"},
        {"https://sorvel.ru/v4/api", "/API/chats", "https://sorvel.ru/v4/api/API/chats"},
        {"https://sorvel.ru/v4/api", "/v4/api/chats", "https://sorvel.ru/v4/api/v4/api/chats"},
        {"https://sorvel.ru/v4/api/", "/api/chats", "https://sorvel.ru/v4/api/chats"},
        {"https://sorvel.ru", "/api/chats", "https://sorvel.ru/api/chats"},
        {"https://sorvel.ru/", "/api/chats", "https://sorvel.ru/api/chats"},
        {"https://sorvel.ru", "", "https://sorvel.ru/"},
        {"http://127.0.0.1:8080/v4/api?old=1", "/api/x", "http://127.0.0.1:8080/v4/api/x"},
        // Encoding: spaces and Cyrillic as UTF-8 escapes, "%" escaped again, sub-delimiters kept.
        {"https://sorvel.ru/v4/api", "/api/a b", "https://sorvel.ru/v4/api/a%20b"},
        {"https://sorvel.ru/v4/api", "/api/a%20b", "https://sorvel.ru/v4/api/a%2520b"},
        {"https://sorvel.ru/v4/api", "/api/встреча",
         "https://sorvel.ru/v4/api/%D0%B2%D1%81%D1%82%D1%80%D0%B5%D1%87%D0%B0"},
        {"https://sorvel.ru/v4/api", "/api/a?b#c", "https://sorvel.ru/v4/api/a%3Fb%23c"},
        {"https://sorvel.ru/v4/api", "/api/x:y@z+1=2", "https://sorvel.ru/v4/api/x:y@z+1=2"},
        // "й" decomposed equals the composed form of the last base segment.
        {"https://sorvel.ru/v4/мой", QStringLiteral("/мои") + QChar(0x0306) + QStringLiteral("/x"),
         "https://sorvel.ru/v4/%D0%BC%D0%BE%D0%B9/x"},
    };
    for (const JoinCase& c : cases) {
        const QUrl url = builderOn(QString::fromUtf8(c.base)).url(c.path, {});
        EXPECT_EQ(url.toString(QUrl::FullyEncoded), QString::fromLatin1(c.expected))
            << c.base << " + " << c.path.toStdString();
    }
}

TEST(APIRequestBuilderTest, WritesQueryItemsInOrderAndKeepsDelimitersInsideValues) {
    const auto builder = builderOn(QStringLiteral("https://sorvel.ru/v4/api?stale=1"));
    struct Case {
        QList<APIQueryItem> items;
        const char* expected;
    };
    const Case cases[] = {
        {{}, "https://sorvel.ru/v4/api/meetings"},
        {{{"limit", "20"}, {"status", "ready"}}, "https://sorvel.ru/v4/api/meetings?limit=20&status=ready"},
        {{{"status", "ready"}, {"limit", "20"}}, "https://sorvel.ru/v4/api/meetings?status=ready&limit=20"},
        {{{"flag", std::nullopt}, {"q", ""}}, "https://sorvel.ru/v4/api/meetings?flag&q="},
        {{{"q", "a&b=c#d+e f"}}, "https://sorvel.ru/v4/api/meetings?q=a%26b%3Dc%23d%2Be%20f"},
        {{{"имя", "значение"}},
         "https://sorvel.ru/v4/api/"
         "meetings?%D0%B8%D0%BC%D1%8F=%D0%B7%D0%BD%D0%B0%D1%87%D0%B5%D0%BD%D0%B8%D0%B5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(builder.url(QStringLiteral("/api/meetings"), c.items).toString(QUrl::FullyEncoded),
                  QLatin1String(c.expected));
    }
}

TEST(APIRequestBuilderTest, RefusesPathsThatClimbOrCarryControlCharacters) {
    const auto builder = builderOn(QStringLiteral("https://sorvel.ru/v4/api"));
    const APIError badRequest =
        APIError::transport(QStringLiteral("Приложение настроено неверно: некорректный адрес запроса."));
    for (const QString& path :
         {QStringLiteral("/api/meetings/../admin"), QStringLiteral("/api/./x"), QStringLiteral("/api/a\nb"),
          QStringLiteral("/api/a\x7f"), QStringLiteral("..")}) {
        try {
            (void)builder.url(path, {});
            ADD_FAILURE() << "accepted " << path.toStdString();
        } catch (const APIError& error) {
            EXPECT_EQ(error, badRequest);
        }
    }
    // "..." and dotted names are ordinary segments.
    EXPECT_EQ(builder.url(QStringLiteral("/api/.../a.b"), {}).path(), QStringLiteral("/v4/api/.../a.b"));
}

// An outside value stays one segment: a "/" inside it is escaped rather than refused or split,
// and nothing it holds can make the path climb.
TEST(APIRequestBuilderTest, MakesOutsideValuesExactlyOnePathSegment) {
    const auto builder = builderOn(QStringLiteral("https://sorvel.ru/v4/api"));
    const struct {
        QString value;
        const char* expected;
    } accepted[] = {
        {QStringLiteral("3F2A-77_x.y"), "https://sorvel.ru/v4/api/meetings/3F2A-77_x.y/finalize"},
        {QStringLiteral("a/b"), "https://sorvel.ru/v4/api/meetings/a%2Fb/finalize"},
        {QStringLiteral("/"), "https://sorvel.ru/v4/api/meetings/%2F/finalize"},
        {QStringLiteral("../admin"), "https://sorvel.ru/v4/api/meetings/..%2Fadmin/finalize"},
        {QStringLiteral("a..b"), "https://sorvel.ru/v4/api/meetings/a..b/finalize"},
        {QStringLiteral("%2F"), "https://sorvel.ru/v4/api/meetings/%252F/finalize"},
        {QStringLiteral("a b?c#d"), "https://sorvel.ru/v4/api/meetings/a%20b%3Fc%23d/finalize"},
        {QStringLiteral("a:b@c+d;e=f"), "https://sorvel.ru/v4/api/meetings/a%3Ab%40c%2Bd%3Be%3Df/finalize"},
        {QStringLiteral("встреча/1"),
         "https://sorvel.ru/v4/api/meetings/%D0%B2%D1%81%D1%82%D1%80%D0%B5%D1%87%D0%B0%2F1/finalize"},
    };
    for (const auto& c : accepted) {
        const QString path = QStringLiteral("/api/meetings/") + APIRequestBuilder::pathSegment(c.value) +
                             QStringLiteral("/finalize");
        EXPECT_EQ(builder.url(path, {}).toString(QUrl::FullyEncoded), QLatin1String(c.expected))
            << c.value.toStdString();
    }
    for (const QString& value : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a\rb"),
                                 QStringLiteral("a\tb"), QString(QChar(0)), QString(QChar(0xFDD0)),
                                 QString(QChar(0xFDD1))}) {
        EXPECT_THROW((void)APIRequestBuilder::pathSegment(value), APIError) << value.toStdString();
    }
}

TEST(APIRequestBuilderTest, RefusesABaseThatIsNoURL) {
    const APIRequestBuilder builder(APIEnvironment{QUrl(QStringLiteral("http://[::1"))});
    try {
        (void)builder.url(QStringLiteral("/api/x"), {});
        FAIL();
    } catch (const APIError& error) {
        EXPECT_EQ(error, APIError::transport(
                             QStringLiteral("Приложение настроено неверно: некорректный адрес сервера.")));
    }
}

TEST(APIRequestBuilderTest, SetsHeadersInOrderWithOneValuePerName) {
    const auto builder = builderOn(QStringLiteral("https://sorvel.ru/v4/api"));
    struct Case {
        AnyAPIEndpoint endpoint;
        std::optional<QString> token;
        QList<APIRequest::Header> expected;
    };
    const Case cases[] = {
        {endpoint("/api/x"),
         QStringLiteral("ignored"),
         {{"Accept", "application/json"}, {"X-Sorvel-Desktop-App", "1"}}},
        {endpoint("/api/x", APIAuthRequirement::none(),
                  {{"accept", "text/event-stream"}, {"x-sorvel-desktop-app", "0"}}),
         std::nullopt,
         {{"accept", "text/event-stream"}, {"X-Sorvel-Desktop-App", "1"}}},
        {endpoint("/api/x", APIAuthRequirement::bearer(false), {{"Authorization", "Basic abc"}}),
         QStringLiteral("tok"),
         {{"Accept", "application/json"}, {"Authorization", "Bearer tok"}, {"X-Sorvel-Desktop-App", "1"}}},
        {endpoint("/api/x", APIAuthRequirement::bearer(true)),
         QStringLiteral("tok"),
         {{"Accept", "application/json"}, {"X-Sorvel-Desktop-App", "1"}, {"Authorization", "Bearer tok"}}},
        // A none endpoint's own Authorization entry stays; the builder adds none.
        {endpoint("/api/x", APIAuthRequirement::none(), {{"Authorization", "Basic abc"}}),
         QStringLiteral("tok"),
         {{"Accept", "application/json"}, {"Authorization", "Basic abc"}, {"X-Sorvel-Desktop-App", "1"}}},
    };
    for (const Case& c : cases) {
        const APIRequest request = builder.build(c.endpoint, c.token);
        EXPECT_EQ(request.headers, c.expected);
    }
}

TEST(APIRequestBuilderTest, SetsMethodBodyAndTimeOut) {
    const auto builder = builderOn(QStringLiteral("https://sorvel.ru/v4/api"));
    AnyAPIEndpoint get = endpoint("/api/x");
    const APIRequest plain = builder.build(get, std::nullopt);
    EXPECT_EQ(plain.method, "GET");
    EXPECT_FALSE(plain.body);
    EXPECT_EQ(plain.timeoutInterval, 60);

    AnyAPIEndpoint post = endpoint("/api/meetings/import");
    post.method = HTTPMethod::post;
    post.body = QByteArray("{}");
    post.timeoutInterval = APITimeouts::meetingImport;
    const APIRequest request = builder.build(post, std::nullopt);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.body, QByteArray("{}"));
    EXPECT_EQ(request.timeoutInterval, 180);
    EXPECT_EQ(request.networkRequest().transferTimeout(), 180000);
    EXPECT_EQ(request.networkRequest().attribute(QNetworkRequest::RedirectPolicyAttribute).toInt(),
              QNetworkRequest::SameOriginRedirectPolicy);
}

TEST(APIRequestBuilderTest, RefusesABearerEndpointWithoutAToken) {
    const auto builder = builderOn(QStringLiteral("https://sorvel.ru/v4/api"));
    for (const bool refresh : {false, true}) {
        for (const std::optional<QString>& token :
             {std::optional<QString>(), std::optional<QString>(QString())}) {
            try {
                (void)builder.build(endpoint("/api/x", APIAuthRequirement::bearer(refresh)), token);
                FAIL();
            } catch (const APIError& error) {
                EXPECT_EQ(error, APIError::missingAccessToken());
            }
        }
    }
}

TEST(APIEndpointTest, JsonEndpointSetsContentTypeAndEncodesTheBody) {
    const auto e = APIEndpoint<EmptyResponse>::json(
        HTTPMethod::post, QStringLiteral("/api/x"), nlohmann::json{{"title", "Встреча"}, {"n", 1}}, {},
        APIHeaders{{QStringLiteral("Content-Type"), QStringLiteral("text/plain")},
                   {QStringLiteral("content-type"), QStringLiteral("x")}},
        APIAuthRequirement::bearer(true), APITimeouts::draft);
    EXPECT_EQ(e.headers.value(QStringLiteral("Content-Type")), QStringLiteral("application/json"));
    EXPECT_EQ(e.headers.value(QStringLiteral("content-type")), QStringLiteral("x"));
    EXPECT_EQ(e.body, QByteArray(R"({"n":1,"title":"Встреча"})"));
    EXPECT_EQ(e.timeoutInterval, 30);

    const nlohmann::json invalid = std::string("\xff");
    EXPECT_THROW((void)APIEndpoint<EmptyResponse>::json(HTTPMethod::post, QStringLiteral("/x"), invalid, {},
                                                        {}, APIAuthRequirement::none(), std::nullopt),
                 ForeignError);
}

TEST(APIVocabularyTest, MethodsAndAuthRequirements) {
    EXPECT_EQ(httpMethodFromRawValue(QStringLiteral("POST")), HTTPMethod::post);
    EXPECT_EQ(httpMethodFromRawValue(QStringLiteral("DELETE")), HTTPMethod::delete_);
    for (const char* raw : {"post", "HEAD", "", "GET "})
        EXPECT_FALSE(httpMethodFromRawValue(QLatin1String(raw))) << raw;
    for (const auto m :
         {HTTPMethod::get, HTTPMethod::post, HTTPMethod::put, HTTPMethod::patch, HTTPMethod::delete_})
        EXPECT_EQ(httpMethodFromRawValue(rawValue(m)), m);

    EXPECT_TRUE(APIAuthRequirement::bearer(false).requiresBearerToken());
    EXPECT_FALSE(APIAuthRequirement::bearer(false).refreshesOnceOnUnauthorized());
    EXPECT_TRUE(APIAuthRequirement::bearer(true).refreshesOnceOnUnauthorized());
    EXPECT_FALSE(APIAuthRequirement::none().requiresBearerToken());
    EXPECT_FALSE(APIAuthRequirement::none().refreshesOnceOnUnauthorized());
    EXPECT_NE(APIAuthRequirement::bearer(false), APIAuthRequirement::bearer(true));
    EXPECT_NE(APIAuthRequirement::bearer(false), APIAuthRequirement::none());
}

} // namespace
} // namespace sorvel::api

#include "SorvelAPI/InMemoryAccessTokenStore.h"

namespace sorvel::api {
namespace {

template <typename T>
std::optional<DecodingError::Kind> decodingFailure(const QByteArray& bytes) {
    try {
        (void)APIJSONCoding::makeDecoder().decode<T>(bytes);
        return std::nullopt;
    } catch (const DecodingError& error) {
        return error.kind();
    }
}

TEST(APIJSONDecoderTest, ReadsLikeAStrictPlatformDecoder) {
    for (const QByteArray& body : {QByteArray("{}"), QByteArray("[1]"), QByteArray("null"), QByteArray("7")})
        EXPECT_EQ(APIJSONCoding::makeDecoder().decode<EmptyResponse>(body), EmptyResponse{})
            << body.constData();
    EXPECT_EQ(APIJSONCoding::makeDecoder().decode<std::optional<int>>("null"), std::nullopt);
    EXPECT_EQ(APIJSONCoding::makeDecoder().decode<std::optional<int>>("5"), 5);
    EXPECT_EQ(APIJSONCoding::makeDecoder().decode<BinaryResponse>(R"("aGk=")"), BinaryResponse{"hi"});
    EXPECT_EQ(decodingFailure<BinaryResponse>(R"("a*b")"), DecodingError::Kind::dataCorrupted);
    EXPECT_EQ(decodingFailure<BinaryResponse>("[]"), DecodingError::Kind::typeMismatch);
    EXPECT_EQ(decodingFailure<int>(R"("1")"), DecodingError::Kind::typeMismatch);
    EXPECT_EQ(decodingFailure<QString>("1"), DecodingError::Kind::typeMismatch);
    EXPECT_EQ(decodingFailure<EmptyResponse>("{"), DecodingError::Kind::dataCorrupted);
    EXPECT_EQ(decodingFailure<EmptyResponse>(""), DecodingError::Kind::dataCorrupted);
    EXPECT_EQ(decodingFailure<QString>("\"\xff\""), DecodingError::Kind::dataCorrupted);
}

TEST(InMemoryAccessTokenStoreTest, HoldsTheTokenUntilItIsReplacedOrCleared) {
    InMemoryAccessTokenStore store;
    EXPECT_EQ(store.currentAccessToken(), std::nullopt);
    test::await(store.setAccessToken(QStringLiteral("a")));
    EXPECT_EQ(test::await(store.accessToken()), QStringLiteral("a"));
    test::await(store.setAccessToken(std::nullopt));
    EXPECT_EQ(test::await(store.accessToken()), std::nullopt);
    EXPECT_EQ(InMemoryAccessTokenStore(QStringLiteral("x")).currentAccessToken(), QStringLiteral("x"));
}

} // namespace
} // namespace sorvel::api

/*
 * Checks how API requests, error bodies and errors become the short strings that diagnostics
 * carry. Requests and errors go in as plain values and come back as a map of strings, a category
 * name or an error code, so no network is involved. Body text taken from a response and the
 * metadata built from an error meet at the response_body key, which blank text leaves out.
 */
#include "APITestSupport.h"
#include "SorvelAPI/APIError.h"
#include "SorvelAPI/APIRequestDiagnostics.h"
#include "SorvelAPI/URLError.h"

#include <gtest/gtest.h>

namespace sorvel::api {
namespace {

namespace RD = APIRequestDiagnostics;

TEST(APIRequestDiagnosticsTest, ReadsTheErrorBodyText) {
    // The two quotes and 4094 letters make exactly 4096 bytes, the longest body here that still
    // gives text; the 4097-byte row gives none.
    const QByteArray big4096 = "\"" + QByteArray(4094, 'a') + "\"";
    struct Case {
        QByteArray body;
        std::optional<QString> expected;
    };
    // The first non-empty string among detail, message and error wins, in that order: an empty
    // detail falls through to message, and an array or object is passed over. With no such string
    // the trimmed body itself is the text, so a JSON scalar keeps its quotes. Blank input gives a
    // present but empty string, unlike the empty body, which gives no value.
    const Case cases[] = {
        {"", std::nullopt},
        {R"({"detail":"Нет места","message":"m","error":"e"})", QStringLiteral("Нет места")},
        {R"({"detail":"","message":"m"})", QStringLiteral("m")},
        {R"({"detail":["x"],"message":{"a":1},"error":"e"})", QStringLiteral("e")},
        {R"({"error":{"code":"x"},"n":1})", QStringLiteral(R"({"error":{"code":"x"},"n":1})")},
        {R"( ["a", "b"] )", QStringLiteral(R"(["a", "b"])")},
        {R"("scalar")", QStringLiteral(R"("scalar")")},
        {"  plain text \n", QStringLiteral("plain text")},
        {" \r\n\t ", QString()},
        {"<html>oops</html>", QStringLiteral("<html>oops</html>")},
        {"\xff\xfe bad", std::nullopt},
        {big4096, QString::fromLatin1(big4096)},
        {QByteArray(4097, 'a'), std::nullopt},
        {R"({"detail":")" + QByteArray(5000, 'x') + R"("})", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RD::errorBodyText(c.body), c.expected) << c.body.left(60).constData();

    EXPECT_TRUE(RD::responseBodyMetadata("   ").isEmpty());
    EXPECT_EQ(RD::responseBodyMetadata(R"({"detail":"Нет места"})").value(QStringLiteral("response_body")),
              QStringLiteral("Нет места"));
}

TEST(APIRequestDiagnosticsTest, DescribesTheRequest) {
    APIRequest request;
    // The whole map is compared below, so neither the host nor the query with its token may
    // appear, and %20 must come out as a space.
    request.url = QUrl(QStringLiteral("https://sorvel.ru/v4/api/a%20b?token=secret"));
    request.method = "POST";
    // Seconds are rounded to a whole number: 59.5 reads as 60, and 0.4 further down as 0.
    request.timeoutInterval = 59.5;
    RD::Metadata metadata = RD::requestLogMetadata(request);
    EXPECT_EQ(
        metadata,
        (RD::Metadata{
            {"method", "POST"}, {"path", "/v4/api/a b"}, {"request_bytes", "0"}, {"timeout_sec", "60"}}));
    request.body = QByteArray(12, 'x');
    request.timeoutInterval = 0.4;
    metadata = RD::requestLogMetadata(request);
    EXPECT_EQ(metadata.value("request_bytes"), "12");
    EXPECT_EQ(metadata.value("timeout_sec"), "0");
    EXPECT_EQ(RD::requestLogMetadata(APIRequest{}).value("method"), "UNKNOWN");
    EXPECT_EQ(RD::requestLogMetadata(APIRequest{}).value("path"), "unknown");
}

TEST(APIRequestDiagnosticsTest, NamesCategoriesCodesAndTimeOuts) {
    EXPECT_EQ(RD::category("started", "/api/chats"), "api.request.started");
    // The diagnostics prefix belongs to the events path; the shorter path in the next check stays
    // under api.
    EXPECT_EQ(RD::category("failed", "/api/diagnostics/events"), "diagnostics.upload.request.failed");
    EXPECT_EQ(RD::category("failed", "/api/diagnostics"), "api.request.failed");

    EXPECT_EQ(RD::apiErrorCode(APIError::httpStatus(503, 0, std::nullopt)), "http_503");
    EXPECT_EQ(RD::apiErrorCode(APIError::refreshFailed()), "refresh_failed");
    EXPECT_EQ(RD::transportErrorCode(URLError(URLError::timedOut, QUrl())), "url_error_-1001");
    EXPECT_EQ(RD::transportErrorCode(ForeignError("NSURLErrorDomain", -1004, {})), "url_error_-1004");
    EXPECT_EQ(RD::transportErrorCode(std::runtime_error("x")), "transport");
    EXPECT_TRUE(RD::isTimeout(URLError(URLError::timedOut, QUrl())));
    // A foreign error counts by domain and code together: -1001 is a timeout under
    // NSURLErrorDomain but not under NSPOSIXErrorDomain below.
    EXPECT_TRUE(RD::isTimeout(ForeignError("NSURLErrorDomain", -1001, {})));
    EXPECT_FALSE(RD::isTimeout(URLError(URLError::cancelled, QUrl())));
    EXPECT_FALSE(RD::isTimeout(ForeignError("NSPOSIXErrorDomain", -1001, {})));
}

TEST(APIRequestDiagnosticsTest, DetailsAFailureWithItsDomainChainAndBody) {
    const URLError timeout(URLError::timedOut, QUrl("http://127.0.0.1/v4/api/x"),
                           QNetworkReply::OperationCanceledError, QStringLiteral("Operation canceled"));
    const RD::Metadata url = RD::errorDetailMetadata(timeout);
    EXPECT_EQ(url.value("error_domain"), "NSURLErrorDomain#-1001");
    // The underlying part joins Qt's numeric reply error, 5 for OperationCanceledError, with the
    // text given to the URLError.
    EXPECT_EQ(url.value("error_underlying"), "QNetworkReply#5: Operation canceled");
    EXPECT_TRUE(url.value("error_detail").contains("url_code=-1001"));
    EXPECT_FALSE(url.contains("response_body"));

    const RD::Metadata http = RD::errorDetailMetadata(
        APIError::httpStatus(500, 9, QStringLiteral("Bearer abcdefghijklmnopqrstuvwxyz0123456789")));
    EXPECT_EQ(http.value("error_domain"), "SorvelAPI.APIError#0");
    // The server's text may echo a credential, so the long run after Bearer must not reach the
    // metadata in readable form.
    EXPECT_FALSE(http.value("response_body").contains("abcdefghijklmnop"));
    EXPECT_FALSE(http.contains("error_underlying"));
    EXPECT_FALSE(RD::errorDetailMetadata(APIError::httpStatus(500, 9, QStringLiteral("  ")))
                     .contains("response_body"));
}

} // namespace
} // namespace sorvel::api

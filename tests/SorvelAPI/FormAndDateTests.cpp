/*
 * Checks the data formats exchanged with the server: the exact bytes of a multipart form, the
 * strict reading of date strings, and what a JSON parse error may reveal. The form tests add
 * parts, compare the encoded result byte by byte, and then check that a refused part leaves the
 * form unchanged. The date and JSON tests feed in good and malformed text and look at the parsed
 * value or at the error thrown.
 */
#include "APITestSupport.h"
#include "SorvelAPI/APIJSONDecoder.h"
#include "SorvelAPI/MultipartFormData.h"
#include "SorvelAPI/ServerDate.h"

#include <gtest/gtest.h>

namespace sorvel::api {
namespace {

TEST(MultipartFormDataTest, WritesFieldsThenFilesWithExactBytes) {
    // A fixed boundary makes the output predictable enough to compare byte for byte.
    MultipartFormData form(QStringLiteral("Boundary-1"));
    // Added first but expected after the fields: encoding writes fields before files, whatever the
    // order of the calls.
    form.addFile(
        {QStringLiteral("file"), QStringLiteral("заметки.txt"), QStringLiteral("text/plain"), "hello\r\n"});
    form.addField(QStringLiteral("title"), QStringLiteral("Встреча"));
    // A null string and a missing value both leave the field out altogether, so no empty part is
    // sent for them.
    form.addField(QStringLiteral("skipped"), QString());
    form.addField(QStringLiteral("absent"), std::nullopt);
    // An empty file still gets its part, and an empty type becomes application/octet-stream.
    form.addFile({QStringLiteral("blob"), QStringLiteral("b.bin"), QString(), QByteArray()});
    // In the name, each quote and each backslash gets a backslash in front, since a bare quote
    // would end the name early. Line breaks in the value pass through untouched.
    form.addField(QStringLiteral("a\"b\\c\\\""), QStringLiteral("line1\r\nline2"));

    const QByteArray expected = "--Boundary-1\r\n"
                                "Content-Disposition: form-data; name=\"title\"\r\n\r\n"
                                "Встреча\r\n"
                                "--Boundary-1\r\n"
                                "Content-Disposition: form-data; name=\"a\\\"b\\\\c\\\\\\\"\"\r\n\r\n"
                                "line1\r\nline2\r\n"
                                "--Boundary-1\r\n"
                                "Content-Disposition: form-data; name=\"file\"; filename=\"заметки.txt\"\r\n"
                                "Content-Type: text/plain\r\n\r\n"
                                "hello\r\n\r\n"
                                "--Boundary-1\r\n"
                                "Content-Disposition: form-data; name=\"blob\"; filename=\"b.bin\"\r\n"
                                "Content-Type: application/octet-stream\r\n\r\n"
                                "\r\n"
                                "--Boundary-1--\r\n";
    EXPECT_EQ(form.encode(), expected);
    // Encoding a second time must give the same bytes, so encode may not consume or alter the
    // form.
    EXPECT_EQ(form.encode(), expected);
    EXPECT_EQ(form.contentType(), QStringLiteral("multipart/form-data; boundary=Boundary-1"));
    EXPECT_EQ(MultipartFormData(QStringLiteral("B")).encode(), QByteArray("--B--\r\n"));
}

TEST(MultipartFormDataTest, RefusesLineBreaksInPartHeaders) {
    MultipartFormData form(QStringLiteral("B"));
    EXPECT_THROW(form.addField(QStringLiteral("a\r\nContent-Type: text/html"), QStringLiteral("v")),
                 MultipartFormDataError);
    // Name, file name and content type all end up in header lines, where a line break would start
    // a new header or the body. Each row puts one in a different place.
    const MultipartFormData::FilePart injected[] = {
        {QStringLiteral("f\n"), QStringLiteral("x"), QString(), "d"},
        {QStringLiteral("f"), QStringLiteral("a\"\r\nContent-Type: text/html\r\n\r\nx"), QString(), "d"},
        {QStringLiteral("f"), QStringLiteral("x"), QStringLiteral("text/plain\r\nX-Evil: 1"), "d"},
    };
    for (const auto& part : injected)
        EXPECT_THROW(form.addFile(part), MultipartFormDataError);
    // A refused part must leave nothing behind, so the form stays usable after the exception.
    EXPECT_TRUE(form.fields().isEmpty());
    EXPECT_TRUE(form.files().isEmpty());
}

TEST(ServerDateTest, ReadsInternetDateTimesAndCutsFractions) {
    const auto utc = [](int y, int mo, int d, int h, int mi, int s, int ms) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
    };
    // Fractions are cut to milliseconds and not rounded: .999999 stays at 999 ms instead of moving
    // to the next second, and .12 means 120 ms. Offsets are applied to reach UTC, so
    // 10:20:30.5+03:00 becomes 07:20:30.500.
    const std::pair<const char*, QDateTime> good[] = {
        {"2024-05-01T10:20:30Z", utc(2024, 5, 1, 10, 20, 30, 0)},
        {"2024-05-01T10:20:30.123456Z", utc(2024, 5, 1, 10, 20, 30, 123)},
        {"2024-05-01T10:20:30.999999Z", utc(2024, 5, 1, 10, 20, 30, 999)},
        {"2024-05-01T10:20:30.5+03:00", utc(2024, 5, 1, 7, 20, 30, 500)},
        {"2024-05-01T10:20:30-02:30", utc(2024, 5, 1, 12, 50, 30, 0)},
        {"2024-02-29T23:59:59.12Z", utc(2024, 2, 29, 23, 59, 59, 120)},
    };
    for (const auto& [text, expected] : good) {
        const auto parsed = ServerDate::parse(QLatin1String(text));
        // Stops the test here on failure, because the next line dereferences the result.
        ASSERT_TRUE(parsed) << text;
        EXPECT_EQ(*parsed, expected) << text;
        // Checked separately because QDateTime equality compares instants and would accept the
        // same moment in another zone.
        EXPECT_EQ(parsed->timeSpec(), Qt::UTC);
    }
    // Each string breaks one rule: a missing or colon-less offset, a dot without digits, missing
    // seconds, an impossible date or time, trailing text, or a lower-case t and z.
    for (const char* text :
         {"", "2024-05-01T10:20:30", "2024-05-01T10:20:30.Z", "2024-05-01 10:20:30Z", "2024-05-01T10:20Z",
          "2024-5-1T10:20:30Z", "2023-02-29T10:20:30Z", "2024-05-01T24:00:00Z", "2024-05-01T10:20:30+0300",
          "2024-05-01T10:20:30.123", "2024-05-01T10:20:30Zjunk", "2024-05-01T10:20:30.1.2Z",
          "2024-05-01T10:20:61Z", "2024-05-01t10:20:30z"})
        EXPECT_FALSE(ServerDate::parse(QLatin1String(text))) << text;
}

} // namespace
} // namespace sorvel::api

namespace {

TEST(APIJSONDecoderTest, AParseErrorNeverQuotesWhatItRead) {
    // One body is cut off inside a string and the other isn't JSON from its first character. Both
    // hold a token-like marker that must not reach the logs.
    for (const QByteArray& body :
         {QByteArray(R"({"access_token": "eyJsecretpart)"), QByteArray("eyJsecretpart")}) {
        try {
            sorvel::api::APIJSONDecoder::parse(body);
            // Reached only if parse accepts the body; without it the test would pass with no error
            // thrown.
            ADD_FAILURE() << body.constData();
        } catch (const sorvel::DecodingError& error) {
            EXPECT_FALSE(error.traceText().contains("secretpart")) << error.traceText().toStdString();
            EXPECT_TRUE(error.debugDescription().startsWith("The given data was not valid JSON."));
        }
    }
}

} // namespace

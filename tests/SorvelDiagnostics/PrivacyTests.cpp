#include "SorvelDiagnostics/DiagnosticsPercentDecoding.h"
#include "SorvelDiagnostics/DiagnosticsPrivacy.h"
#include "SorvelDiagnostics/DiagnosticsRedaction.h"

#include <gtest/gtest.h>

namespace {

using namespace sorvel::diagnostics;

struct TextCase {
    const char* text;
    bool safe;
    const char* redacted;
};

// Input, whether the privacy check accepts it, and what redaction makes of it.
const TextCase textCases[] = {
    {"Recording started.", true, "Recording started."},
    {"GET /api/meetings/12 failed", true, "GET /api/meetings/12 failed"},
    {"route /v4/api/memory/items: done", true, "route /v4/api/memory/items: done"},
    {"Failed to open /Users/someone/x.m4a", false, "Failed to open <local-path>"},
    {"saved to ~/Documents/SORVEL/a.md", false, "saved to <local-path>"},
    {"file:///tmp/x could not be read", false, "<local-path> could not be read"},
    {"FILE:///TMP/X", false, "<local-path>"},
    {"bad /api/../etc/passwd", false, "bad <local-path>"},
    {"bad /api/a%2Fb", false, "bad <local-path>"},
    {"bad /api/a%5cb", false, "bad <local-path>"},
    {"bad /api/a%zzb", false, "bad <local-path>"},
    {"bad /api/caf%C3%A9", false, "bad <local-path>"},
    {"bad /api/a%FFb", false, "bad <local-path>"},
    {"bad /api/a//b", false, "bad <local-path>"},
    {"ok /api/a%2Db", true, "ok /api/a%2Db"},
    {"case /API/meetings", false, "case <local-path>"},
    {"yes/no", false, "yes<local-path>"},
    {"see https://sorvel.ru/v4/api/x", true, "see https://sorvel.ru/v4/api/x"},
    {"see https://example.com/private/page", false, "see https://example.com<local-path>"},
    {"see https://example.com", true, "see https://example.com"},
    {"paths (/tmp/a) and [/var/b]", false, "paths (<local-path>) and [<local-path>]"},
    {"Authorization: Bearer abc.def", false, "<скрыто>"},
    {"sent bearer abc123xyz now", false, "sent <скрыто> now"},
    {"cookie: session=1; path", false, "<скрыто>; path"},
    {"password=hunter2", false, "<скрыто>"},
    {"{\"access_token\": \"abc\", \"x\": 1}", false, "{<скрыто>, \"x\": 1}"},
    {"refresh_token=r1,next", false, "<скрыто>,next"},
    // The client's word for a request skipped without a token names none, but a token beside it does.
    {"auth.missing_access_token.detected", true, "auth.missing_access_token.detected"},
    {"missing_access_token access_token=abc", false, "missing_access_token <скрыто>"},
    {"use sk-ABCDEFGH12345 here", false, "use <скрыто> here"},
    {"short sk-abc", false, "short sk-abc"},
    {"jwt eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.sig-nature", true, "jwt <скрыто>"},
    {"key -----BEGIN PRIVATE KEY-----\nMIIB\n-----END PRIVATE KEY----- tail", false, "key <скрыто> tail"},
    {"client_secret: s3cr3t", true, "<скрыто>"},
    {"  two\nlines\r\tand tab  ", true, "two lines  and tab"},
    {"Сохранено 3 записи", true, "Сохранено 3 записи"},
    {"", true, ""},
};

TEST(DiagnosticsPrivacyTest, TextTable) {
    for (const auto& c : textCases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(!DiagnosticsPrivacy::isPrivate(text), c.safe) << c.text;
        EXPECT_EQ(DiagnosticsRedaction::redact(text), QString::fromUtf8(c.redacted)) << c.text;
    }
}

TEST(DiagnosticsPrivacyTest, RedactedTextsPassTheCheck) {
    for (const auto& c : textCases) {
        const QString redacted = DiagnosticsRedaction::redact(QString::fromUtf8(c.text));
        EXPECT_FALSE(DiagnosticsPrivacy::firstLocalPathRange(redacted)) << c.text;
    }
}

TEST(DiagnosticsPrivacyTest, KeyTable) {
    const std::pair<const char*, bool> keys[] = {
        {"duration_ms", true},       {"status_code", true},      {"transcript_length", true},
        {"Transcript_Length", true}, {"audio_size_bytes", true}, {"response_bytes", true},
        {"transcript", false},       {"TRANSCRIPT", false},      {"access_token", false},
        {"idToken", false},          {"TokenCount", false},      {"author", false},
        {"refresh_count", false},    {"audio_format", false},    {"recording_id", false},
        {"apikey", false},           {"video", false},           {"cookies", false},
        {"file/path", false},        {"x-bearer ", false},       {"path", true},
    };
    for (const auto& [key, safe] : keys)
        EXPECT_EQ(DiagnosticsPrivacy::isPublicSafeKey(QString::fromUtf8(key)), safe) << key;
}

TEST(DiagnosticsPrivacyTest, MetadataRefusalsNameTheEntry) {
    EXPECT_NO_THROW(
        DiagnosticsPrivacy::publicMetadata({{"audio_size_bytes", "3"}, {"path", "/api/meetings"}}));
    try {
        DiagnosticsPrivacy::publicMetadata({{"audio_size_bytes", "/tmp/x"}});
        FAIL();
    } catch (const DiagnosticsPrivacyError& error) {
        EXPECT_EQ(error, DiagnosticsPrivacyError::unsafeMetadataValue("audio_size_bytes"));
        EXPECT_EQ(error.userText(),
                  "Diagnostics metadata value for 'audio_size_bytes' may contain private data.");
    }
    try {
        DiagnosticsPrivacy::publicMetadata({{"Secret_Token", "1"}});
        FAIL();
    } catch (const DiagnosticsPrivacyError& error) {
        EXPECT_EQ(error, DiagnosticsPrivacyError::unsafeMetadataKey("Secret_Token"));
        // The refused key is not repeated in the text.
        EXPECT_EQ(error.userText(), "Diagnostics metadata key is not public-safe.");
    }
    try {
        DiagnosticsPrivacy::validatePublicField("at /home/u", "message");
        FAIL();
    } catch (const DiagnosticsPrivacyError& error) {
        EXPECT_EQ(error.userText(), "Diagnostics field 'message' may contain private data.");
        EXPECT_EQ(error.domain(), "SorvelDiagnostics.DiagnosticsPrivacyError");
    }
    EXPECT_THROW(DiagnosticsPrivacy::validatePublicText("bearer x", "line"), DiagnosticsPrivacyError);
}

TEST(DiagnosticsPrivacyTest, LocalPathSearchSkipsRoutesAndHonoursTheStart) {
    const QString text = QStringLiteral("GET /api/x then /etc/hosts and /tmp/y");
    const auto first = DiagnosticsPrivacy::firstLocalPathRange(text);
    ASSERT_TRUE(first);
    EXPECT_EQ(text.mid(first->start, first->length), "/etc/hosts");
    const auto later = DiagnosticsPrivacy::firstLocalPathRange(text, first->start + first->length);
    ASSERT_TRUE(later);
    EXPECT_EQ(text.mid(later->start, later->length), "/tmp/y");
    EXPECT_FALSE(DiagnosticsPrivacy::firstLocalPathRange(text, later->start + later->length));
}

TEST(DiagnosticsPrivacyTest, StrictPercentDecoding) {
    EXPECT_EQ(strictPercentDecoded("a%2Db"), "a-b");
    EXPECT_EQ(strictPercentDecoded("caf%C3%A9"), QStringLiteral("café"));
    EXPECT_FALSE(strictPercentDecoded("a%2"));
    EXPECT_FALSE(strictPercentDecoded("a%g0"));
    EXPECT_FALSE(strictPercentDecoded("%C3"));
}

TEST(DiagnosticsRedactionTest, CutsAtTheLimitInUserPerceivedCharacters) {
    const QString marker = QString::fromUtf16(DiagnosticsRedaction::cutMarker);
    EXPECT_EQ(marker, QStringLiteral("…(обрезано)"));
    const QString long2500(2500, QLatin1Char('a'));
    const QString cut = DiagnosticsRedaction::redact(long2500);
    EXPECT_EQ(cut.size(), 2011);
    EXPECT_EQ(cut, QString(2000, QLatin1Char('a')) + marker);
    const QString exact(2000, QLatin1Char('b'));
    EXPECT_EQ(DiagnosticsRedaction::redact(exact), exact);

    // A flag is two code points, four UTF-16 units and one character.
    const QString flag = QStringLiteral("\U0001F1F7\U0001F1FA");
    QString flags;
    for (int i = 0; i < 5; ++i)
        flags += flag;
    EXPECT_EQ(DiagnosticsRedaction::redact(flags, 5), flags);
    EXPECT_EQ(DiagnosticsRedaction::redact(flags, 3), flag + flag + flag + marker);
    // e + combining acute is one character.
    const QString accented = QStringLiteral("e\u0301e\u0301e\u0301");
    EXPECT_EQ(DiagnosticsRedaction::redact(accented, 3), accented);
    EXPECT_EQ(DiagnosticsRedaction::redact(accented, 1), QStringLiteral("e\u0301") + marker);
    EXPECT_EQ(DiagnosticsRedaction::redact("abc", 0), marker);
}

TEST(DiagnosticsRedactionTest, MetadataValue) {
    EXPECT_EQ(DiagnosticsRedaction::metadataValue(std::nullopt), std::nullopt);
    EXPECT_EQ(DiagnosticsRedaction::metadataValue(QStringLiteral("   \n ")), std::nullopt);
    EXPECT_EQ(DiagnosticsRedaction::metadataValue(QStringLiteral(" bad at /tmp/x ")), "bad at <local-path>");
}

} // namespace

/*
 * Checks how an error becomes one line of text for diagnostics: type, domain, code and
 * description, then extra parts that depend on the kind of error. Two local error types supply the
 * cases: one carries a network address, the other a chain of causes of chosen length. Most tests
 * compare the exact text, since the order of parts and the " | " between them are part of the
 * result. The limit passed with each call caps the text, and local paths are masked before it is
 * returned.
 */
#include "SorvelDiagnostics/DiagnosticsErrorDetail.h"
#include "SorvelDiagnostics/DiagnosticsNetworkErrorInfo.h"
#include "SorvelDiagnostics/DiagnosticsPrivacyError.h"
#include "SorvelStorage/DecodingError.h"
#include "SorvelStorage/JsonCodec.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

using namespace sorvel::diagnostics;
using sorvel::DecodingError;
using sorvel::ForeignError;
using sorvel::SorvelError;

// The shape the server client's URL error will have: domain "NSURLErrorDomain", the URL error
// code, and the request's address.
class URLError final : public SorvelError, public DiagnosticsNetworkErrorInfo {
public:
    // The cause is optional; without one the error has no chain to report.
    URLError(int code, QUrl url, std::shared_ptr<const SorvelError> underlying = nullptr)
        : m_code(code)
        , m_url(std::move(url))
        , m_underlying(std::move(underlying)) {}
    QString typeName() const override { return "Foundation.URLError"; }
    QString domain() const override { return "NSURLErrorDomain"; }
    int code() const override { return m_code; }
    QString userText() const override { return "The request timed out."; }
    // Comes from the second base class, which is how the description finds an address that
    // SorvelError doesn't offer.
    QUrl failingURL() const override { return m_url; }
    std::shared_ptr<const SorvelError> underlying() const override { return m_underlying; }

private:
    int m_code;
    QUrl m_url;
    std::shared_ptr<const SorvelError> m_underlying;
};

// An error with every optional text and a chain of causes.
class ChainedError final : public SorvelError {
public:
    // The depth is both the error's code and the number of causes below it.
    ChainedError(int depth, QString text = "Level")
        : m_depth(depth)
        , m_text(std::move(text)) {}
    QString typeName() const override { return "SorvelTests.ChainedError"; }
    QString domain() const override { return "Chain"; }
    int code() const override { return m_depth; }
    // The depth is added to custom text too, so "password=x" at depth 0 reads "password=x0".
    QString userText() const override { return m_text + QString::number(m_depth); }
    // Only depth 5 has a reason and a suggestion, so both show up once, for the outer error, and
    // would be noticed if the chain printed them for a cause.
    QString failureReason() const override { return m_depth == 5 ? "because" : QString(); }
    QString recoverySuggestion() const override { return m_depth == 5 ? "retry" : QString(); }
    // Builds the next cause on each call, one level lower, and ends with null at depth 0. The
    // chain is therefore finite, and the caller owns what it gets.
    std::shared_ptr<const SorvelError> underlying() const override {
        return m_depth > 0 ? std::make_shared<ChainedError>(m_depth - 1) : nullptr;
    }

private:
    int m_depth;
    QString m_text;
};

TEST(DiagnosticsErrorDetailTest, TimedOutRequest) {
    // The address has a query on purpose: the result keeps the path but neither the host nor
    // "x=1".
    const URLError error(-1001, QUrl("https://sorvel.ru/v4/api/meetings?x=1"));
    EXPECT_EQ(DiagnosticsErrorDetail::detail(error, 2000),
              "type=Foundation.URLError | domain=NSURLErrorDomain | code=-1001 | description=The request "
              "timed out. | "
              "url_code=-1001 failing_path=/v4/api/meetings");
    EXPECT_EQ(DiagnosticsErrorDetail::domainAndCode(error), "NSURLErrorDomain#-1001");
    // An error without a cause gives no value rather than an empty text.
    EXPECT_EQ(DiagnosticsErrorDetail::underlyingChain(error, 2000), std::nullopt);

    // A file address is a local path as well, so the path is replaced while the code stays
    // readable.
    const URLError local(-1100, QUrl::fromLocalFile("/home/anna/x.m4a"));
    EXPECT_TRUE(
        DiagnosticsErrorDetail::detail(local, 2000).endsWith("url_code=-1100 failing_path=<local-path>"));
    // An address without a path leaves the whole failing_path part out instead of printing it
    // empty.
    const URLError noPath(-1009, QUrl("https://sorvel.ru"));
    EXPECT_TRUE(DiagnosticsErrorDetail::detail(noPath, 2000).endsWith("url_code=-1009"));
}

TEST(DiagnosticsErrorDetailTest, DecodingErrors) {
    // The error comes from the real decoder, so the test also covers what the decoder puts in it.
    // FAIL ends the test if nothing is thrown.
    try {
        sorvel::json::field<QString>(nlohmann::json::parse(R"({"meeting":{}})")["meeting"], "title",
                                     {"meeting"});
        FAIL();
    } catch (const DecodingError& error) {
        EXPECT_TRUE(DiagnosticsErrorDetail::detail(error, 2000)
                        .contains(" | decoding=keyNotFound key=title path=meeting"));
        // A decoding error also has the plain domain and code, here 4865 for a missing key.
        EXPECT_TRUE(
            DiagnosticsErrorDetail::detail(error, 2000).contains("domain=NSCocoaErrorDomain | code=4865"));
    }
    // An empty path means the document itself, and is printed as <root> so that the part isn't
    // blank.
    const DecodingError corrupted(DecodingError::Kind::dataCorrupted, {},
                                  "The given data was not valid JSON.");
    const QString text = DiagnosticsErrorDetail::detail(corrupted, 2000);
    EXPECT_TRUE(
        text.contains(" | decoding=dataCorrupted path=<root> debug=The given data was not valid JSON."));
    EXPECT_TRUE(text.contains(" | native=dataCorrupted at <root>: The given data"));
    // The last argument is the expected type and appears as "expected=". The path's pieces are
    // joined with dots, and an array index keeps its own wording: "items.Index 2.id".
    const DecodingError mismatch(DecodingError::Kind::typeMismatch, {"items", "Index 2", "id"}, "x", "Int");
    EXPECT_TRUE(DiagnosticsErrorDetail::detail(mismatch, 2000)
                    .contains("decoding=typeMismatch expected=Int path=items.Index 2.id"));
    const DecodingError missing(DecodingError::Kind::valueNotFound, {"a"}, "x", "String");
    EXPECT_TRUE(DiagnosticsErrorDetail::detail(missing, 2000)
                    .contains("decoding=valueNotFound expected=String path=a"));
}

TEST(DiagnosticsErrorDetailTest, UnderlyingChainStopsAtFour) {
    // Five causes lie below this error, at depths 4 to 0. The chain lists four, so Level0 is
    // missing, and the error itself isn't counted.
    const ChainedError error(5);
    const QString text = DiagnosticsErrorDetail::detail(error, 2000);
    EXPECT_EQ(
        text,
        "type=SorvelTests.ChainedError | domain=Chain | code=5 | description=Level5 | reason=because | "
        "recovery=retry | underlying=Chain#4: Level4 ← Chain#3: Level3 ← Chain#2: Level2 ← Chain#1: Level1");
    EXPECT_EQ(DiagnosticsErrorDetail::underlyingChain(error, 2000),
              "Chain#4: Level4 ← Chain#3: Level3 ← Chain#2: Level2 ← Chain#1: Level1");
    // The limit counts the text that is kept, and the mark comes on top: three characters, "Cha",
    // then the mark.
    EXPECT_EQ(DiagnosticsErrorDetail::underlyingChain(error, 3), QStringLiteral("Cha…(обрезано)"));
}

TEST(DiagnosticsErrorDetailTest, AnyErrorIsDescribedAndRedacted) {
    // The path given here becomes part of the description, where it must be masked while the
    // system's message stays readable.
    const ForeignError posix = ForeignError::fromErrno(ENOENT, "/home/anna/notes.md");
    EXPECT_EQ(
        DiagnosticsErrorDetail::detail(posix, 2000),
        "type=ForeignError | domain=NSPOSIXErrorDomain | code=2 | description=<local-path> No such file or "
        "directory");
    const DiagnosticsPrivacyError privacy = DiagnosticsPrivacyError::unsafeMetadataKey("k");
    EXPECT_EQ(
        DiagnosticsErrorDetail::detail(privacy, 2000),
        "type=SorvelDiagnostics.DiagnosticsPrivacyError | domain=SorvelDiagnostics.DiagnosticsPrivacyError | "
        "code=1 | description=Diagnostics metadata key is not public-safe.");
    // A standard exception has no domain or code of its own, so its type name serves as both type
    // and domain and the code is 0.
    const std::runtime_error plain("token=abc broke");
    EXPECT_EQ(DiagnosticsErrorDetail::detail(plain, 2000),
              "type=std::runtime_error | domain=std::runtime_error | code=0 | description=token=abc broke");
    // With 3000 letters the cut at 100 falls among them, so a "z" stands right before the mark.
    const ChainedError longText(0, QString(3000, QLatin1Char('z')));
    EXPECT_TRUE(DiagnosticsErrorDetail::detail(longText, 100).endsWith(QStringLiteral("z…(обрезано)")));
    // The whole description is replaced, not just the value after the equals sign.
    EXPECT_EQ(DiagnosticsErrorDetail::detail(ChainedError(0, "password=x"), 2000),
              "type=SorvelTests.ChainedError | domain=Chain | code=0 | description=<скрыто>");
}

} // namespace

/*
 * Checks the two stages that turn a response body into events: SSELineSplitter cuts bytes into
 * lines, and SSEParser groups lines into events. Both keep state between calls, so input may
 * arrive in pieces, and finish() hands over whatever is still open at the end. A flag for
 * malformed UTF-8 goes with each line, and the parser sums it up per event.
 */
#include "APITestSupport.h"
#include "SorvelAPI/SSELineSplitter.h"
#include "SorvelAPI/SSEParser.h"

#include <gtest/gtest.h>

namespace sorvel::api {
namespace {

// One parser sees all lines, so state left over from one event would show in the next. consume()
// gives an event once a blank line closes it; finish() then yields an event that had no closing
// blank line.
QList<SSEEvent> parse(const QStringList& lines) {
    SSEParser parser;
    QList<SSEEvent> events;
    for (const QString& line : lines) {
        if (auto event = parser.consume(line)) events.append(*event);
    }
    if (auto event = parser.finish()) events.append(*event);
    return events;
}

SSEEvent data(QString text) {
    return SSEEvent{std::nullopt, std::nullopt, std::move(text), std::nullopt};
}

TEST(SSEParserTest, FramesEventsLineByLine) {
    struct Case {
        QStringList lines;
        QList<SSEEvent> expected;
    };
    // Only one space after the colon is removed, so two spaces leave " x". A later id or event
    // line replaces the earlier one, and a bad retry wipes a good one: 3000 followed by 5s leaves
    // none. One sign is accepted, but two signs or an overflowing number are not. Field names are
    // case-sensitive, a block of unknown fields gives no event, and an id does not carry over to
    // the next event.
    const Case cases[] = {
        {{"data: a", "data: b", ""}, {data("a\nb")}},
        {{"data:x", ""}, {data("x")}},
        {{"data:  x", ""}, {data(" x")}},
        {{"data: a:b", ""}, {data("a:b")}},
        {{"data", ""}, {data("")}},
        {{"data: a", ": keep-alive", "data: b", ""}, {data("a\nb")}},
        {{"event: ping", ""}, {SSEEvent{std::nullopt, "ping", "", std::nullopt}}},
        {{"id: 7", ""}, {SSEEvent{"7", std::nullopt, "", std::nullopt}}},
        {{"id: 1", "id: 2", "event: a", "event: b", "data: x", ""}, {SSEEvent{"2", "b", "x", std::nullopt}}},
        {{"retry: 3000", ""}, {SSEEvent{std::nullopt, std::nullopt, "", 3000}}},
        {{"retry: -5", ""}, {SSEEvent{std::nullopt, std::nullopt, "", -5}}},
        {{"retry: +5", ""}, {SSEEvent{std::nullopt, std::nullopt, "", 5}}},
        {{"retry: 3000", "retry: 5s", "data: x", ""}, {data("x")}},
        {{"retry: 99999999999999999999", "data: x", ""}, {data("x")}},
        {{"retry: +-5", "data: x", ""}, {data("x")}},
        {{"Data: x", "foo: bar", ""}, {}},
        {{"data: x", "", ""}, {data("x")}},
        {{"id: 7", "data: a", "", "data: x", ""},
         {SSEEvent{"7", std::nullopt, "a", std::nullopt}, data("x")}},
        {{"data: last"}, {data("last")}},
        {{"data:", "data:", ""}, {data("\n")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse(c.lines), c.expected) << c.lines.join("|").toStdString();
}

// Every way of cutting a body into two network pieces gives the same lines.
TEST(SSELineSplitterTest, SplitsAtEveryLineEndAcrossAnyPieceBoundary) {
    // Mixes CRLF, LF and lone CR ends with a two-byte letter, so some cuts fall between CR and LF
    // or inside the letter. The loop includes both ends, which makes one of the pieces empty.
    const QByteArray body = "data: a\r\n\r\ndata: б\n\ndata: c\r\rid: 9\r\ndata: tail";
    const QStringList expected{"data: a", "", "data: б", "", "data: c", "", "id: 9", "data: tail"};
    for (qsizetype cut = 0; cut <= body.size(); ++cut) {
        SSELineSplitter splitter;
        QStringList lines = splitter.feed(body.left(cut));
        lines += splitter.feed(body.mid(cut));
        if (auto last = splitter.finish()) lines.append(*last);
        EXPECT_EQ(lines, expected) << "cut at " << cut;
    }
    // Feeding single bytes makes the splitter carry its state over many calls, not just one
    // boundary.
    SSELineSplitter byteWise;
    QStringList lines;
    for (const char c : body)
        lines += byteWise.feed(QByteArray(1, c));
    if (auto last = byteWise.finish()) lines.append(*last);
    EXPECT_EQ(lines, expected);
}

TEST(SSELineSplitterTest, KeepsALoneCRAndAnEmptyPieceApart) {
    SSELineSplitter splitter;
    // A CR ends its line at once, without waiting for a possible LF. The empty piece must not
    // clear that memory: the LF that comes next belongs to the same line end and adds no blank
    // line.
    EXPECT_EQ(splitter.feed("a\r"), QStringList{"a"});
    EXPECT_EQ(splitter.feed(""), QStringList{});
    EXPECT_EQ(splitter.feed("\nb\r"), QStringList{"b"});
    EXPECT_EQ(splitter.feed("c\n"), QStringList{"c"});
    EXPECT_FALSE(splitter.finish());
}

// A line whose bytes are not well-formed UTF-8 is told apart, and so is an event whose data
// held one; the text reads with replacement characters as before.
TEST(SSELineSplitterTest, TellsLinesThatWereNotUTF8) {
    const struct {
        QByteArray bytes;
        bool wellFormed;
    } cases[] = {
        {"data: б😀", true},      {"data: a\xffb", false}, {"\xc3(", false},
        {"\xed\xa0\x80", false}, {"\xf0\x9f\x98", false}, {"\xc0\xaf", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.toHex().toStdString());
        SSELineSplitter splitter;
        QList<bool> wellFormed;
        // The list gets one flag per line, and the well-formed "next" shows that a bad line does
        // not affect the one after it.
        EXPECT_EQ(splitter.feed(c.bytes + "\nnext\n", &wellFormed),
                  (QStringList{QString::fromUtf8(c.bytes), "next"}));
        EXPECT_EQ(wellFormed, (QList<bool>{c.wellFormed, true}));
        SSELineSplitter unfinished;
        EXPECT_TRUE(unfinished.feed(c.bytes).isEmpty());
        // Starts as the opposite of the expected value, so the check fails unless finish() really
        // writes it.
        bool last = !c.wellFormed;
        EXPECT_EQ(unfinished.finish(&last), QString::fromUtf8(c.bytes));
        EXPECT_EQ(last, c.wellFormed);
    }
    SSEParser parser;
    EXPECT_FALSE(parser.consume(QStringLiteral("event: x"), false));
    EXPECT_FALSE(parser.consume(QStringLiteral("data: a")));
    // The null string stands for the blank line that closes the event.
    EXPECT_TRUE(parser.consume(QString())->dataIsUTF8) << "only data lines count";
    EXPECT_FALSE(parser.consume(QStringLiteral("data: a"), false));
    EXPECT_FALSE(parser.consume(QStringLiteral("data: b")));
    // One malformed data line marks the whole event, even though the second data line was well
    // formed.
    EXPECT_FALSE(parser.consume(QString())->dataIsUTF8);
    EXPECT_FALSE(parser.consume(QStringLiteral("data: c")));
    EXPECT_TRUE(parser.finish()->dataIsUTF8) << "each block starts afresh";
}

} // namespace
} // namespace sorvel::api

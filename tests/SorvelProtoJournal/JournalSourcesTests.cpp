/*
 * Checks how journal files become upload events and how their new or last lines are read. Tables
 * of raw lines go through one parser per source, for actions, diagnostics and milestones, and each
 * row names the expected event, or nullopt where the line must give none. Other tests cover the
 * reading side on files in a temporary home: the offset to resume from, the limit for each source
 * when all three are collected, and the tail read from the end.
 */
#include "Journal/JournalTail.h"
#include "Diagnostics/JournalUploadSources.h"
#include "support/TestFiles.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

namespace sorvel::test {
namespace {

using proto::JournalEventDTO;
using proto::JournalUploadSources::NewLines;
namespace Sources = proto::JournalUploadSources;

// Passed in as the current time and expected wherever a line carries no usable time of its own.
// Half a second is exact in binary, so whole events can be compared with ==.
constexpr double now = 1'800'000'000.5;

// The file closes on return, so the bytes are on disk before the reader goes on.
void append(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(bytes);
}

TEST(JournalSourcesTest, ActionLinesKeepOnlyTheirTimeAndKind) {
    // Longer than the 2,000 characters a line is cut to. In the last row the head takes 22
    // characters, so the second separator stands at 2,122, is cut off, and the line is left with
    // two parts.
    const QString longText(2100, QLatin1Char('x'));
    struct Case {
        QString line;
        std::optional<JournalEventDTO> event;
    };
    const auto info = [](const char* message) {
        return JournalEventDTO{
            now, QStringLiteral("info"), QStringLiteral("mac.action"), QString::fromUtf8(message), {}};
    };
    // A line needs a time, a known kind in its exact case, and a second separator. Only the first
    // two parts reach the message, so the record's title and the request path are left behind.
    // ОТКАЗ alone among these rows turns the level into warning. Hundredths may be missing, as in
    // 09:00:00, but a one-digit minute or three fraction digits reject the line. The text may be
    // empty as long as its separator is there.
    const std::vector<Case> cases{
        {QStringLiteral("14:03:07.25 · ОТКАЗ · сеть: /v4/api/limits - http_status 503"),
         JournalEventDTO{now,
                         QStringLiteral("warning"),
                         QStringLiteral("mac.action"),
                         QStringLiteral("14:03:07.25 · ОТКАЗ"),
                         {}}},
        {QStringLiteral("14:03:07.25 · действие · запись «Созвон с Анной» · переименована"),
         info("14:03:07.25 · действие")},
        {QStringLiteral("09:00:00 · экран · список"), info("09:00:00 · экран")},
        {QStringLiteral("23:59:59.99 · плашка · Журнал очищен"), info("23:59:59.99 · плашка")},
        {QStringLiteral("14:03:07.25 · состояние · "), info("14:03:07.25 · состояние")},
        // Two parts only: a line without a text part.
        {QStringLiteral("14:03:07.25 · действие"), std::nullopt},
        // A continuation line of a multi-line text.
        {QStringLiteral("  вторая строка · действие · текст"), std::nullopt},
        {QStringLiteral("14:3:07.25 · действие · x"), std::nullopt},
        {QStringLiteral("14:03:07.255 · действие · x"), std::nullopt},
        {QStringLiteral("14:03:07.25 · Действие · x"), std::nullopt},
        {QStringLiteral("14:03:07.25 · notice · x"), std::nullopt},
        {QStringLiteral("14:03:07.25 - действие - x"), std::nullopt},
        // Cut to 2,000 characters first: the separator after them no longer counts.
        {QStringLiteral("14:03:07.25 · действие") + longText + QStringLiteral(" · хвост"), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Sources::action(c.line, now), c.event) << c.line.toStdString();
        EXPECT_EQ(Sources::publicJournalLine(c.line),
                  c.event ? std::optional(c.event->message) : std::nullopt)
            << c.line.toStdString();
    }
}

TEST(JournalSourcesTest, DiagnosticsLinesKeepLevelCategoryAndShortPlainValues) {
    struct Case {
        const char* line;
        std::optional<JournalEventDTO> event;
    };
    // The message is left empty for every row, so the mail address in the first line's message
    // must not come through.
    const auto event = [](double at, const char* level, const char* category,
                          diagnostics::DiagnosticsMetadata meta = {}) {
        return JournalEventDTO{
            at, QString::fromUtf8(level), QString::fromUtf8(category), {}, std::move(meta)};
    };
    // The first two rows name one moment, 1,797,422,407, once in UTC and once at +03:00. A text
    // time with fractional seconds falls back to the passed time. Numbers are read in two ways:
    // 700,000,000 gains the 978,307,200 seconds between 1970 and 2001, giving 1,678,307,200, while
    // 1,700,000,000.5 is kept as it stands. Metadata that does not qualify is dropped without
    // losing the event, and an overlong value goes whole, not shortened. A missing or unknown
    // level, a malformed category or broken JSON gives no event.
    const std::vector<Case> cases{
        {R"({"timestamp":"2026-12-16T12:00:07Z","level":"error","category":"auth.refresh.failed","message":"anna@example.ru","metadata":{"status_code":"503","error_kind":"http_status","duration_ms":"12","path":"/v4/api/auth/refresh"}})",
         event(1'797'422'407, "error", "auth.refresh.failed",
               {{QStringLiteral("status_code"), QStringLiteral("503")},
                {QStringLiteral("error_kind"), QStringLiteral("http_status")},
                {QStringLiteral("duration_ms"), QStringLiteral("12")}})},
        {R"({"timestamp":"2026-12-16T15:00:07+03:00","level":"debug","category":"app.tick","metadata":{}})",
         event(1'797'422'407, "debug", "app.tick")},
        {R"({"timestamp":"2026-12-16T12:00:07.250Z","level":"info","category":"app.tick"})",
         event(now, "info", "app.tick")},
        {R"({"timestamp":700000000,"level":"warning","category":"app.tick"})",
         event(1'678'307'200, "warning", "app.tick")},
        {R"({"timestamp":1700000000.5,"level":"warning","category":"app.tick"})",
         event(1'700'000'000.5, "warning", "app.tick")},
        {R"({"level":"info","category":"app.tick"})", event(now, "info", "app.tick")},
        // Values: 40 characters at most, plain characters only, public.
        {R"({"level":"info","category":"app.tick","metadata":{"error_kind":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa","status_code":"5 03","duration_ms":"/home/anna"}})",
         event(now, "info", "app.tick")},
        {R"({"level":"info","category":"app.tick","metadata":{"error_kind":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"}})",
         event(now, "info", "app.tick", {{QStringLiteral("error_kind"), QString(40, QLatin1Char('a'))}})},
        // A metadata object with anything but texts counts as empty.
        {R"({"level":"info","category":"app.tick","metadata":{"status_code":503,"error_kind":"x"}})",
         event(now, "info", "app.tick")},
        // The preparation categories keep their own keys.
        {R"({"level":"info","category":"transcription.preparation_ready","metadata":{"stage":"load","seconds":"4","model":"large-v3","title":"x"}})",
         event(now, "info", "transcription.preparation_ready",
               {{QStringLiteral("stage"), QStringLiteral("load")},
                {QStringLiteral("seconds"), QStringLiteral("4")},
                {QStringLiteral("model"), QStringLiteral("large-v3")}})},
        {R"({"level":"info","category":"app.tick","metadata":{"stage":"load"}})",
         event(now, "info", "app.tick")},
        {R"({"level":"info","category":"auth.refresh.started"})", std::nullopt},
        {R"({"level":"info","category":"auth.refresh.succeeded"})", std::nullopt},
        {R"({"level":"fatal","category":"auth.refresh.failed"})", std::nullopt},
        {R"({"category":"auth.refresh.failed"})", std::nullopt},
        {R"({"level":"info","category":"Auth.Refresh"})", std::nullopt},
        {R"({"level":"info","category":"auth..refresh"})", std::nullopt},
        {R"({"level":"info","category":""})", std::nullopt},
        {R"({"level":"info"})", std::nullopt},
        {R"(["level","info"])", std::nullopt},
        {R"({"level":"info","category":"app.tick")", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Sources::event(QString::fromUtf8(c.line), now), c.event) << c.line;
}

TEST(JournalSourcesTest, APreparationSummaryBecomesTheMessageOnlyWhenPublic) {
    const QString line = QStringLiteral(
        R"({"level":"info","category":"transcription.preparation_failed","message":"secret","metadata":{"stage":"load"}})");
    EXPECT_EQ(Sources::event(line, now).value().message, QString()) << "none until the local models fill it";
    auto& summary = Sources::preparationSummary();
    diagnostics::DiagnosticsMetadata seen;
    summary = [&seen](const QString& category,
                      const diagnostics::DiagnosticsMetadata& meta) -> std::optional<QString> {
        seen = meta;
        if (category != QLatin1String("transcription.preparation_failed")) return std::nullopt;
        return QStringLiteral("модель не загрузилась за 4 с");
    };
    EXPECT_EQ(Sources::event(line, now).value().message, QStringLiteral("модель не загрузилась за 4 с"));
    EXPECT_EQ(seen, (diagnostics::DiagnosticsMetadata{{QStringLiteral("stage"), QStringLiteral("load")}}));
    // A summary is itself checked: one holding a path under a home folder is refused, which
    // empties the message but keeps the event.
    summary = [](const QString&, const diagnostics::DiagnosticsMetadata&) -> std::optional<QString> {
        return QStringLiteral("не загрузилась /home/anna/models");
    };
    EXPECT_EQ(Sources::event(line, now).value().message, QString());
    // The hook is shared by the whole process, so later tests would otherwise get this summary in
    // their events.
    summary = {};
}

TEST(JournalSourcesTest, MilestonesKeepTheirNameTimeAndFourValues) {
    struct Case {
        const char* line;
        std::optional<JournalEventDTO> event;
    };
    const auto mark = [](double at, QString name, diagnostics::DiagnosticsMetadata meta = {}) {
        return JournalEventDTO{at, QStringLiteral("info"), std::move(name), {}, std::move(meta)};
    };
    const QString longName = QString(70, QLatin1Char('m'));
    // Case holds a bare pointer, so this string has to live as long as the table does.
    const std::string longLine = R"({"ts":5,"name":")" + longName.toStdString() + R"("})";
    // The version with a space, the title and the mail address are left out, and a number in the
    // metadata empties it without losing the event. A ts given as text counts as missing, so the
    // passed time is used. The 70-character name is shortened to 60 rather than refused, whereas
    // an empty or Cyrillic name gives no event.
    const std::vector<Case> cases{
        {R"({"ts":1797422407.25,"name":"app.launched","meta":{"version":"0.1.0 beta","build":"57"}})",
         mark(1'797'422'407.25, QStringLiteral("app.launched"),
              {{QStringLiteral("build"), QStringLiteral("57")}})},
        {R"({"ts":1,"name":"record.done","meta":{"seconds":"3600","title":"Созвон","turns":"12","email":"a@b.ru"}})",
         mark(1, QStringLiteral("record.done"),
              {{QStringLiteral("seconds"), QStringLiteral("3600")},
               {QStringLiteral("turns"), QStringLiteral("12")}})},
        {R"({"name":"app.first_launch"})", mark(now, QStringLiteral("app.first_launch"))},
        {R"({"ts":"1","name":"app.first_launch"})", mark(now, QStringLiteral("app.first_launch"))},
        {R"({"ts":1,"name":"consent.accepted","meta":{"version":1}})",
         mark(1, QStringLiteral("consent.accepted"))},
        {longLine.c_str(), mark(5, longName.left(60))},
        {R"({"ts":1,"name":""})", std::nullopt},
        {R"({"ts":1,"name":"Запись"})", std::nullopt},
        {R"({"ts":1})", std::nullopt},
        {"not json", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Sources::milestone(QString::fromUtf8(c.line), now), c.event) << c.line;
}

// Fault mended: a read that resumed at a stored offset dropped its first line, and the offset
// stored was the size before the read.
TEST(JournalSourcesTest, ReadsExactlyTheCompleteLinesFromTheOffsetToTheMeasuredSize) {
    TestHome home;
    const QString path = home.path() + QStringLiteral("/actions.log");
    struct Case {
        const char* name;
        QByteArray content;
        qint64 offset;
        QByteArray appendedWhileReading;
        NewLines expected;
    };
    QByteArray large;
    for (int i = 0; large.size() < 1'000'000; ++i)
        large += QByteArray::number(i).rightJustified(10, '0') + '\n';
    // Lines of 11 bytes: the cap falls inside one, which is dropped.
    const qint64 cut = large.size() - Sources::capBytes;
    // If the byte before the cut were a line feed, the cap would start on a whole line and the
    // case would not show a partial one being dropped.
    ASSERT_NE(large[cut - 1], '\n');
    const qsizetype firstWhole = large.indexOf('\n', cut) + 1;
    QStringList largeTail;
    for (const QByteArray& line : large.mid(firstWhole).split('\n'))
        if (!line.isEmpty()) largeTail.append(QString::fromUtf8(line));
    // Offsets count bytes and stop after the last line feed. In the first row byte 3 is a line
    // feed, so offset 4 starts a line and nothing is lost; offset 2 inside "abc" drops the rest of
    // that line and gives only "def". An offset of 50,000 in a file of 100 bytes cannot be
    // resumed, so reading begins again at 0. Blank lines are not returned but still counted, which
    // is why that row ends at 6.
    const std::vector<Case> cases{
        {"resumed on a line boundary", "a\nb\nc\nd\n", 4, {}, {{"c", "d"}, 8}},
        {"from the start", "a\nb\n", 0, {}, {{"a", "b"}, 4}},
        {"first read of a large file", large, 0, {}, {largeTail, large.size()}},
        {"shrunk below the offset",
         QByteArray(99, 'x') + '\n',
         50'000,
         {},
         {{QString(99, QLatin1Char('x'))}, 100}},
        {"appended during the read", "a\nb\n", 2, "c\n", {{"b"}, 4}},
        {"a line still being written", "a\nb\nc", 0, {}, {{"a", "b"}, 4}},
        {"only a partial line", "abc", 0, {}, {{}, 0}},
        {"offset inside a line", "abc\ndef\n", 2, {}, {{"def"}, 8}},
        {"nothing new", "a\nb\n", 4, {}, {{}, 4}},
        {"empty lines", "a\n\n\nb\n", 0, {}, {{"a", "b"}, 6}},
        {"broken bytes", "\xff\xfe ok\n", 0, {}, {{QStringLiteral("\uFFFD\uFFFD ok")}, 6}},
    };
    for (const Case& c : cases) {
        writeFile(path, c.content);
        // The callback runs once the size has been measured, so bytes it adds must not show in
        // this result: in that row "c" is absent and the offset stays 4.
        const NewLines got = Sources::readNew(path, c.offset, [&] {
            if (!c.appendedWhileReading.isEmpty()) append(path, c.appendedWhileReading);
        });
        EXPECT_EQ(got.lines, c.expected.lines) << c.name;
        EXPECT_EQ(got.offset, c.expected.offset) << c.name;
    }
    // What came in during the read, and the end of a line finished later, come with the next read.
    writeFile(path, "a\nb\n");
    const NewLines first = Sources::readNew(path, 0, [&] { append(path, "c\nd"); });
    append(path, "\n");
    // The first read stopped at 4. By now the file holds "a", "b", "c" and "d", each with its line
    // feed, so resuming there gives the last two and ends at 8.
    const NewLines next = Sources::readNew(path, first.offset);
    EXPECT_EQ(next.lines, (QStringList{"c", "d"}));
    EXPECT_EQ(next.offset, 8);
    // A missing file gives offset 0 whatever offset was passed, so one made later is read from its
    // start.
    EXPECT_EQ(Sources::readNew(home.path() + QStringLiteral("/missing.log"), 120), (NewLines{{}, 0}));
}

TEST(JournalSourcesTest, EachSourceGivesAtMostTwoHundredLines) {
    TestHome home;
    const Sources::Paths paths{home.path() + QStringLiteral("/actions.log"),
                               home.path() + QStringLiteral("/proto.jsonl"),
                               home.path() + QStringLiteral("/milestones.jsonl")};
    QByteArray actions, jsonl, marks;
    // Each row carries its number in some form. For actions only the seconds survive into the
    // message, and they wrap at 60, so row 199 reads 19.
    for (int i = 0; i < 250; ++i) {
        actions += QStringLiteral("10:00:%1.00 · действие · шаг %2\n")
                       .arg(i % 60, 2, 10, QLatin1Char('0'))
                       .arg(i)
                       .toUtf8();
        jsonl += R"({"level":"warning","category":"app.step)" + QByteArray::number(i) + R"(.failed"})" + '\n';
        marks += R"({"ts":)" + QByteArray::number(i) + R"(,"name":"record.done"})" + '\n';
    }
    writeFile(paths.actions, actions);
    writeFile(paths.jsonl, jsonl);
    writeFile(paths.marks, marks);
    // No offsets yet, so each file is read from its start. The events come grouped by source, 200
    // from each: actions from index 0, diagnostics from 200, milestones from 400.
    const Sources::Collected collected = Sources::collect(paths, {}, now);
    ASSERT_EQ(collected.events.size(), 600);
    // Actions and diagnostics give their first 200 lines, milestones their last: 250 - 200 = 50 is
    // the first milestone kept.
    EXPECT_EQ(collected.events[0].message, QStringLiteral("10:00:00.00 · действие"));
    EXPECT_EQ(collected.events[199].message, QStringLiteral("10:00:19.00 · действие"));
    EXPECT_EQ(collected.events[200].category, QStringLiteral("app.step0.failed"));
    EXPECT_EQ(collected.events[399].category, QStringLiteral("app.step199.failed"));
    EXPECT_EQ(collected.events[400].timestamp, 50) << "the last 200 milestones";
    EXPECT_EQ(collected.events[599].timestamp, 249);
    // The offsets reach the end of each file, so a read that resumes from them does not return to
    // the 50 lines left out.
    EXPECT_EQ(collected.offsets, (Sources::Offsets{actions.size(), jsonl.size(), marks.size()}));
}

// The problem report and the launch read the journal from its end, never whole.
TEST(JournalTailTest, TheLastLinesComeFromTheEndAcrossReadSteps) {
    TestHome home;
    const QString path = home.path() + QStringLiteral("/actions.log");
    QByteArray many;
    for (int i = 0; i < 100'000; ++i)
        many += "line " + QByteArray::number(i) + '\n';
    const QByteArray longLine(200'000, 'y');
    struct Case {
        const char* name;
        QByteArray content;
        int count;
        QStringList expected;
    };
    // Blank lines take no place in the count. An unfinished last line is returned here, unlike in
    // readNew, which holds it back until its line feed arrives. The line of 200,000 bytes must
    // come back whole although it does not fit in one step.
    const std::vector<Case> cases{
        {"many steps back", many, 3, {"line 99997", "line 99998", "line 99999"}},
        {"a line longer than a step",
         "first\n" + longLine + "\nlast\n",
         2,
         {QString::fromLatin1(longLine), "last"}},
        {"all of a short file", "a\n\n\nb", 200, {"a", "b"}},
        {"no final line feed", "a\nb\nc", 1, {"c"}},
        {"only line feeds", "\n\n\n", 1, {}},
        {"empty", "", 5, {}},
    };
    for (const Case& c : cases) {
        writeFile(path, c.content);
        EXPECT_EQ(proto::JournalTail::lines(path, c.count), c.expected) << c.name;
    }
    EXPECT_EQ(proto::JournalTail::lines(home.path() + QStringLiteral("/missing"), 3), QStringList());
}

} // namespace
} // namespace sorvel::test

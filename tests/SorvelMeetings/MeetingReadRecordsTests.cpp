// The meetings family's list rows, details, tasks, graphs and metadata values: fallbacks in their
// order, the strict rules everywhere else, and what writing keeps.
#include "RecordReadCases.h"
#include "SorvelMeetings/MeetingDetail.h"
#include "SorvelMeetings/MeetingGraph.h"
#include "SorvelMeetings/MeetingListItem.h"

namespace {

using namespace sorvel::meetings;
using nlohmann::json;
using sorvel::test::encoded;
using sorvel::test::expectReads;
using sorvel::test::expectRoundTrip;
using sorvel::test::keysOf;
using Keys = std::set<std::string>;

// Builds the expected list row. An import id left out stays nullopt and never becomes an empty
// MeetingImportID, so a row without the key compares unequal to one whose id is blank. The braces
// fill by position, with the import id before the title, while the parameters take the title
// first.
MeetingListItem row(const char* id, const char* title, std::optional<QString> importID = {},
                    std::optional<QString> status = {}, std::optional<QString> started = {},
                    std::optional<QString> created = {}) {
    return {MeetingID(QString::fromUtf8(id)),
            importID ? std::optional(MeetingImportID(*importID)) : std::nullopt,
            QString::fromUtf8(title),
            std::move(status),
            std::move(started),
            std::move(created)};
}

// Text must be well-formed JSON: a syntax error throws nlohmann's own parse error from
// json::parse, and the checks below that expect sorvel::DecodingError would then fail on the wrong
// exception type.
MeetingDetail readDetail(const char* text) {
    return json::parse(text).get<MeetingDetail>();
}

TEST(MeetingReadRecords, ListRowsReadInTheMeetingOrTheImportForm) {
    // Rows expecting std::nullopt are inputs the reader must refuse. A non-null "import" object
    // switches the form: its id fills both ids, and the top-level id, title, status and started_at
    // are passed over. In the import form case started_at becomes "c", from the import's
    // created_at, not the outer "x", and neither completed_at nor updated_at is used.
    expectReads<MeetingListItem>({
        {"meeting form", R"({"id": "m1", "import_id": "i1", "title": "", "status": "ready",
          "started_at": "s", "created_at": "c"})",
         row("m1", "", QStringLiteral("i1"), QStringLiteral("ready"), QStringLiteral("s"),
             QStringLiteral("c"))},
        {"meeting status wins", R"({"id": "m1", "title": "t", "status": "a", "meeting_status": "b"})",
         row("m1", "t", {}, QStringLiteral("b"))},
        {"meeting form without title", R"({"id": "m1"})", std::nullopt},
        {"import form", R"({"id": "top", "title": "top title", "status": "top status", "started_at": "x",
          "import": {"id": "i1", "name": "Созвон", "status": "processing", "created_at": "c",
                     "completed_at": "d", "updated_at": "u"}})",
         row("i1", "Созвон", QStringLiteral("i1"), QStringLiteral("processing"), QStringLiteral("c"),
             QStringLiteral("c"))},
        {"import form, meeting status beside", R"({"meeting_status": "ready", "import": {"id": "i1"}})",
         row("i1", "Встреча", QStringLiteral("i1"), QStringLiteral("ready"))},
        {"import form, empty name", R"({"import": {"id": "i1", "name": ""}})",
         row("i1", "Встреча", QStringLiteral("i1"))},
        {"import without id", R"({"id": "m1", "title": "t", "import": {"name": "x"}})", std::nullopt},
        {"null import is the meeting form", R"({"id": "m1", "title": "t", "import": null})", row("m1", "t")},
    });
    // The "items" key is required even when there is nothing to list. The second row of the last
    // case lacks a title, and the reader rejects the whole response instead of dropping that row.
    expectReads<MeetingListResponse>({
        {"no items", R"({})", std::nullopt},
        {"empty items", R"({"items": []})", MeetingListResponse{}},
        {"one bad row fails the list", R"({"items": [{"id": "a", "title": "t"}, {"id": "b"}]})",
         std::nullopt},
    });
    // Without a status in the import, the optional stays unset, while the single created_at
    // supplies both times.
    const MeetingListItem fromImport =
        json::parse(R"({"import": {"id": "i1", "name": "Созвон", "created_at": "c"}})")
            .get<MeetingListItem>();
    // The nested import is flattened on writing: its id goes out as id and import_id, and its name
    // as title. The unset status is left out, not written as null.
    EXPECT_EQ(keysOf(json(fromImport)), (Keys{"id", "import_id", "title", "started_at", "created_at"}))
        << "written in the meeting form";
    // The row that came from an import survives because the written keys include the id and title
    // that the meeting form demands.
    expectRoundTrip(MeetingListResponse{{fromImport, row("m2", "t")}});
}

// Details are more forgiving than list rows: a missing title gets the default here, where a list
// row without one is refused. Some source for the id is still required.
TEST(MeetingReadRecords, DetailsTakeTheirIdTitleStatusAndTimesByTheFallbackOrder) {
    EXPECT_THROW(readDetail(R"({"title": "t"})"), sorvel::DecodingError) << "no id, job or import id";
    // With import_id as the only key, "i1" serves as both the meeting id and the import id.
    const MeetingDetail onlyImportID = readDetail(R"({"import_id": "i1"})");
    EXPECT_EQ(onlyImportID.id, MeetingID(QStringLiteral("i1")));
    EXPECT_EQ(onlyImportID.importID, MeetingImportID(QStringLiteral("i1")));
    EXPECT_EQ(onlyImportID.title, QStringLiteral("Встреча"));

    // Here the job has its own started_at, so "s" and "c" stay apart instead of created_at filling
    // both times.
    const MeetingDetail fromJob =
        readDetail(R"({"import": {"id": "j1", "name": "Созвон", "status": "processing",
        "created_at": "c", "started_at": "s"}})");
    EXPECT_EQ(fromJob.id, MeetingID(QStringLiteral("j1")));
    EXPECT_EQ(fromJob.importID, MeetingImportID(QStringLiteral("j1")));
    EXPECT_EQ(fromJob.title, QStringLiteral("Созвон"));
    EXPECT_EQ(fromJob.status, QStringLiteral("processing"));
    EXPECT_EQ(fromJob.startedAt, QStringLiteral("s"));
    EXPECT_EQ(fromJob.createdAt, QStringLiteral("c"));
    EXPECT_EQ(readDetail(R"({"import": {"id": "j1"}})").title, QStringLiteral("Встреча"));

    // The meeting's own id beats the job's, but the job's id still becomes the import id because
    // no top-level import_id is given.
    const MeetingDetail own = readDetail(R"({"id": "m1", "import": {"id": "j1"}, "started_at": "mine"})");
    EXPECT_EQ(own.id, MeetingID(QStringLiteral("m1")));
    EXPECT_EQ(own.importID, MeetingImportID(QStringLiteral("j1")));
    EXPECT_EQ(own.startedAt, QStringLiteral("mine"));

    // A title key that is present ends the search, even when empty: in the first case "name" is
    // never consulted and the empty title turns into the default. Only a truly empty title is
    // replaced, so two spaces are kept as they are.
    const struct {
        const char* text;
        const char* title;
    } titles[] = {
        {R"({"id": "m", "title": "", "name": "Имя"})", "Встреча"},
        {R"({"id": "m", "name": "Имя"})", "Имя"},
        {R"({"id": "m", "title": "  "})", "  "},
        {R"({"id": "m", "title": "Т", "name": "Имя", "import": {"id": "j", "name": "Джоб"}})", "Т"},
        {R"({"id": "m", "import": {"id": "j", "name": "Джоб"}})", "Джоб"},
    };
    for (const auto& c : titles)
        EXPECT_EQ(readDetail(c.text).title, QString::fromUtf8(c.title)) << c.text;

    // meeting_status overrides status and is also kept in its own field. A lone status leaves
    // meetingStatus unset, and an unknown word passes through unchanged, since statuses are not
    // checked against a fixed list.
    const MeetingDetail both = readDetail(R"({"id": "m", "status": "draft", "meeting_status": "ready"})");
    EXPECT_EQ(both.status, QStringLiteral("ready"));
    EXPECT_EQ(both.meetingStatus, QStringLiteral("ready"));
    const MeetingDetail statusOnly = readDetail(R"({"id": "m", "status": "brand_new_word"})");
    EXPECT_EQ(statusOnly.status, QStringLiteral("brand_new_word"));
    EXPECT_FALSE(statusOnly.meetingStatus);
}

TEST(MeetingReadRecords, DetailsIgnoreOnlyABadSummaryOrTranscript) {
    // A summary of the wrong type becomes empty without touching summary_text. A text summary also
    // fills summaryText when summary_text is missing, so "s" appears twice. A transcript object
    // yields its text only if "segments" is there too, even as an empty list; without that key the
    // transcript is empty.
    const struct {
        const char* text;
        const char* summary;
        const char* summaryText;
        const char* transcript;
    } lenient[] = {
        {R"({"id": "m", "summary": {"a": 1}, "summary_text": "st"})", "", "st", ""},
        {R"({"id": "m", "summary": 5})", "", "", ""},
        {R"({"id": "m", "summary": "s"})", "s", "s", ""},
        {R"({"id": "m", "transcript": {"text": "из объекта", "segments": []}})", "", "", "из объекта"},
        {R"({"id": "m", "transcript": {"text": "без сегментов"}})", "", "", ""},
        {R"({"id": "m", "transcript": 7})", "", "", ""},
        {R"({"id": "m", "transcript": ["a"]})", "", "", ""},
        {R"({"id": "m", "transcript": "текст"})", "", "", "текст"},
    };
    for (const auto& c : lenient) {
        SCOPED_TRACE(c.text);
        const MeetingDetail detail = readDetail(c.text);
        EXPECT_EQ(detail.summary, QString::fromUtf8(c.summary));
        EXPECT_EQ(detail.summaryText, QString::fromUtf8(c.summaryText));
        EXPECT_EQ(detail.transcript, QString::fromUtf8(c.transcript));
    }
    // Null counts as absent for these two keys, giving false and an empty list. A value of the
    // wrong type is a different matter and throws, as the next table shows.
    EXPECT_FALSE(readDetail(R"({"id": "m", "speaker_review_required": null})").speakerReviewRequired);
    EXPECT_TRUE(readDetail(R"({"id": "m", "tasks": null})").tasks.empty());
    // One bad element fails the whole detail: the second task lacks a status, and the key points
    // contain a number. An import without an id also throws, although the top-level id "m" would
    // be enough to identify the meeting.
    for (
        const char* strict : {
            R"({"id": "m", "speaker_review_required": "yes"})",
            R"({"id": "m", "tasks": [{"id": "t", "text": "x", "status": "open"}, {"id": "t2", "text": "y"}]})",
            R"({"id": "m", "action_items": [{"assignee": "x"}]})",
            R"({"id": "m", "speakers": [{"id": "s"}]})",
            R"({"id": "m", "import": {"name": "no id"}})",
            R"({"id": "m", "key_points": ["a", 1]})",
            R"({"id": "m", "metadata": [1]})",
            R"({"id": 5})",
        })
        EXPECT_THROW(readDetail(strict), sorvel::DecodingError) << strict;
}

TEST(MeetingReadRecords, DetailsWriteEveryListAndOnlyPresentOptionals) {
    MeetingDetail bare;
    bare.id = MeetingID(QStringLiteral("local-7"));
    bare.title = QStringLiteral("Созвон");
    // Plain texts, the flag and the lists are written even when empty, whereas unset optionals
    // such as status, import_id and the times leave no key.
    EXPECT_EQ(keysOf(json(bare)),
              (Keys{"id", "title", "speaker_review_required", "transcript", "summary_text", "summary",
                    "key_points", "decisions", "action_items", "speakers", "tasks", "metadata"}));
    // Empty metadata must go out as {}: a default-constructed nlohmann json is null and would not
    // equal json::object().
    EXPECT_EQ(json(bare)["metadata"], json::object());

    // Fills the optionals as well as the lists, and gives metadata a value of each kind, nested
    // ones included, so a field dropped on either the reading or the writing side breaks the round
    // trip.
    MeetingDetail full = readDetail(R"({"id": "m", "import_id": "i", "import": {"id": "i", "name": "n"},
        "title": "T", "status": "ready", "meeting_status": "ready", "speaker_review_required": true,
        "summary_status": "done", "transcript_status": "done", "transcript": "tr", "summary_text": "st",
        "summary": "s", "key_points": ["k"], "decisions": ["d"],
        "action_items": [{"text": "a", "assignee": "Анна", "candidate_id": null}],
        "speakers": [{"id": "s1", "name": "Анна"}], "tasks": [{"id": "t", "text": "x", "status": "open", "due": "пт"}],
        "metadata": {"n": 3, "x": 3.5, "b": true, "s": "12", "z": null, "a": [1, [2.0]], "o": {"k": {}}},
        "started_at": "s", "created_at": "c", "updated_at": "u"})");
    expectRoundTrip(full);
    // "name" is only a fallback source for the title and has no top-level key of its own on
    // writing. The null candidate_id likewise reads as unset and disappears, unlike a null inside
    // metadata, which is kept as a value.
    EXPECT_FALSE(json(full).contains("name"));
    EXPECT_FALSE(json(full)["action_items"][0].contains("candidate_id"));

    // Round trips hold only for values the reader could have produced. This one has an empty title
    // and a status that disagrees with meetingStatus, so reading it back yields the default title,
    // and "ready" replaces "draft".
    MeetingDetail unruly = bare;
    unruly.title.clear();
    unruly.status = QStringLiteral("draft");
    unruly.meetingStatus = QStringLiteral("ready");
    const MeetingDetail back = json::parse(encoded(unruly)).get<MeetingDetail>();
    EXPECT_EQ(back.title, QStringLiteral("Встреча")) << "reading rules apply on the way back";
    EXPECT_EQ(back.status, QStringLiteral("ready"));
}

TEST(MeetingReadRecords, TasksGraphsAndListsReadStrictlyWithTheirDefaults) {
    // The status key is required but its text may be empty, while a null assignee is the same as
    // none.
    expectReads<MeetingTaskItem>({
        {"all keys", R"({"id": "t", "text": "x", "assignee": "a", "due": "d", "status": "open"})",
         MeetingTaskItem{"t", "x", QStringLiteral("a"), QStringLiteral("d"), "open"}},
        {"no status", R"({"id": "t", "text": "x"})", std::nullopt},
        {"null assignee", R"({"id": "t", "text": "x", "assignee": null, "status": ""})",
         MeetingTaskItem{"t", "x", {}, {}, ""}},
    });
    EXPECT_EQ(keysOf(json(MeetingTaskItem{"t", "x", {}, {}, "s"})), (Keys{"id", "text", "status"}));

    // Only these four fields are set, so the others keep the defaults of MeetingGraph and each
    // comparison checks those too. The icon "brain" is what the reader must supply when the key is
    // missing or null.
    const auto graph = [](qint64 size, QString icon = QStringLiteral("brain")) {
        MeetingGraph g;
        g.id = QStringLiteral("g");
        g.title = QStringLiteral("Работа");
        g.icon = std::move(icon);
        g.size = size;
        return g;
    };
    // The size comes from episode_count, then size, then 0, and a null episode_count moves on to
    // the next source. An empty icon is kept, unlike an empty meeting title. Text such as "9" or
    // "true" is refused, not converted.
    expectReads<MeetingGraph>({
        {"episode count wins", R"({"id": "g", "title": "Работа", "episode_count": 5, "size": 9})", graph(5)},
        {"size alone", R"({"id": "g", "title": "Работа", "size": 9})", graph(9)},
        {"neither", R"({"id": "g", "title": "Работа"})", graph(0)},
        {"null episode count falls to size",
         R"({"id": "g", "title": "Работа", "episode_count": null, "size": 2})", graph(2)},
        {"null icon is the default", R"({"id": "g", "title": "Работа", "icon": null})", graph(0)},
        {"empty icon stays", R"({"id": "g", "title": "Работа", "icon": ""})", graph(0, QString(""))},
        {"no title", R"({"id": "g"})", std::nullopt},
        {"shared as text", R"({"id": "g", "title": "Работа", "is_shared": "true"})", std::nullopt},
        {"size as text", R"({"id": "g", "title": "Работа", "size": "9"})", std::nullopt},
    });
    // The size is written under episode_count alone, the key that is read first. The color and tag
    // were never set by the helper, which shows that defaults are written out too.
    const json written = graph(9);
    EXPECT_EQ(written["episode_count"], 9);
    EXPECT_FALSE(written.contains("size"));
    EXPECT_EQ(written["color"], "accent");
    EXPECT_EQ(written["tag"], "knowledge");
    expectRoundTrip(MeetingGraphListResponse{{graph(1), graph(2)}});
    expectReads<MeetingGraphListResponse>({
        {"no items", R"({})", std::nullopt},
        {"one bad graph fails the list", R"({"items": [{"id": "g", "title": "t"}, {"id": "h"}]})",
         std::nullopt},
    });
}

TEST(MeetingReadRecords, MetadataValuesKeepTheirKindAndNesting) {
    using V = MeetingMetadataValue;
    // Whole numbers stay integers across the full qint64 range. 9223372036854775808 is one past
    // the maximum: nlohmann parses it as unsigned, and a plain cast to qint64 would turn it
    // negative, so it has to become a double, which holds this power of two exactly.
    const struct {
        const char* text;
        V expected;
    } cases[] = {
        {"true", V(true)},
        {"3", V(qint64(3))},
        {"-9223372036854775808", V(std::numeric_limits<qint64>::min())},
        {"9223372036854775807", V(std::numeric_limits<qint64>::max())},
        {"9223372036854775808", V(9223372036854775808.0)},
        {"100000000000000000000000", V(1e23)},
        {"3.5", V(3.5)},
        {"\"12\"", V(QStringLiteral("12"))},
        {"null", V()},
        {"[1, [\"a\"]]", V(V::Array{V(qint64(1)), V(V::Array{V(QStringLiteral("a"))})})},
        {"{\"k\": {\"n\": false}}",
         V(V::Object{{QStringLiteral("k"), V(V::Object{{QStringLiteral("n"), V(false)}})}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const V read = json::parse(c.text).get<V>();
        EXPECT_EQ(read, c.expected);
        // This compares JSON values, not text, so the number that went from unsigned to double
        // still matches its source.
        EXPECT_EQ(json(read), json::parse(c.text)) << "written back as the same JSON value";
    }
    // nlohmann treats 1 and 1.0 as equal, so the write-back check above could not notice a changed
    // kind. The strict inequality of V is what gives the read comparison its force.
    EXPECT_NE(V(qint64(1)), V(1.0)) << "an int and a double differ";
}

} // namespace

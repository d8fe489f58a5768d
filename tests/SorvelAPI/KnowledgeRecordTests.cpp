// The knowledge families' records read from JSON text: defaults, alternative keys, the
// classification of the server's words, and the readings that must fail whole.
#include "KnowledgeTestSupport.h"
#include "SorvelAPI/APIClientImportSupportBackend.h"
#include "SorvelAPI/APIJSONCoding.h"
#include "SorvelAPI/GraphRecords.h"
#include "SorvelAPI/ImportRecords.h"
#include "SorvelAPI/MapRecords.h"

#include <cmath>

namespace sorvel::api {
namespace {

// Goes through the client's own decode, so failures arrive as the APIError a caller would see. The
// decoder factory is passed, not called.
template <typename T>
T decoded(const char* text) {
    return APIClient::decode<T>(QByteArray(text), APIJSONCoding::makeDecoder);
}

// Passes when the decode throws an APIError of the decoding kind. A value that decodes is reported
// as a failure, and an exception of another type leaves the helper and fails the test. The message
// is not compared, so these texts pin down that a reading fails and not why. T cannot be deduced
// and must be named by the caller.
template <typename T>
void expectDecodingFailure(const char* text) {
    SCOPED_TRACE(text);
    try {
        (void)decoded<T>(text);
        ADD_FAILURE() << "decoded";
    } catch (const APIError& error) {
        EXPECT_EQ(error.kind(), APIError::Case::decoding);
    }
}

TEST(GraphRecords, DefaultsPagesAndWholeFailures) {
    // Two optional keys are null here and the rest are missing, and both read as the default.
    // Further down the same key holding the text "3" fails, so a default stands in for no value,
    // not for a wrong one.
    const GraphSummary bare =
        decoded<GraphSummary>(R"({"id": "g", "title": "Т", "episode_count": null, "is_archived": null})");
    EXPECT_EQ(bare.icon, "brain");
    EXPECT_EQ(bare.color, "accent");
    EXPECT_EQ(bare.tag, "knowledge");
    EXPECT_EQ(bare.ingestStatus, "idle");
    EXPECT_EQ(bare.episodeCount, 0);
    EXPECT_FALSE(bare.isArchived);
    EXPECT_FALSE(bare.isShared);
    // One check for five optionals: the expression is true as soon as one of them holds a value,
    // even an empty string.
    EXPECT_FALSE(bare.description || bare.graphitiGroupID || bare.lastSyncAt || bare.createdAt ||
                 bare.updatedAt);
    // Written back, an absent optional is left out rather than null.
    EXPECT_EQ(nlohmann::json(bare).dump(),
              R"({"color":"accent","episode_count":0,"icon":"brain","id":"g","ingest_status":"idle",)"
              R"("is_archived":false,"is_shared":false,"tag":"knowledge","title":"Т"})");
    // The written form reads back to an equal record. In the text above the keys stand in
    // alphabetical order because nlohmann::json keeps an object's keys sorted.
    EXPECT_EQ(decoded<GraphSummary>(nlohmann::json(bare).dump().c_str()), bare);

    // When has_more is missing, it follows from whether a cursor is present: "n" gives true, and
    // so does an empty string, while no cursor gives false. An explicit has_more wins both ways,
    // even beside a null cursor.
    const struct {
        const char* body;
        std::optional<QString> cursor;
        bool hasMore;
    } pages[] = {
        {"{}", std::nullopt, false},
        {R"({"next_cursor": "n"})", QStringLiteral("n"), true},
        {R"({"next_cursor": ""})", QString(), true},
        {R"({"next_cursor": "n", "has_more": false})", QStringLiteral("n"), false},
        {R"({"next_cursor": null, "has_more": true})", std::nullopt, true},
    };
    for (const auto& page : pages) {
        SCOPED_TRACE(page.body);
        const auto read = decoded<GraphPageResponse>(page.body);
        EXPECT_TRUE(read.items.empty());
        EXPECT_EQ(read.nextCursor, page.cursor);
        EXPECT_EQ(read.hasMore, page.hasMore);
    }
    // Items are not dropped one by one: the second item of the first text has no title, and the
    // whole page fails with it. A null id fails like a missing one, because id has no default.
    for (const char* bad :
         {R"({"items": [{"id": "a", "title": "A"}, {"id": "b"}]})", R"({"title": "T"})",
          R"({"id": null, "title": "T"})", R"({"id": "g", "title": "T", "episode_count": "3"})",
          R"({"id": "g", "title": "T", "is_archived": "yes"})", R"({"items": {}})"}) {
        // The start of the text picks the record type. A new page case must begin with {"items"
        // exactly, without a space, or it would be read as a GraphSummary and could fail for the
        // wrong reason.
        if (QByteArray(bad).startsWith(R"({"items")"))
            expectDecodingFailure<GraphPageResponse>(bad);
        else
            expectDecodingFailure<GraphSummary>(bad);
    }
}

TEST(MapRecords, AlternativeKeysAndDefaults) {
    const auto empty = decoded<KnowledgeMapResponse>("{}");
    EXPECT_EQ(empty, KnowledgeMapResponse{});
    EXPECT_EQ(empty.graphID, "all");

    // Flattens the entities into "id:name" strings, so one comparison covers which key was read,
    // the chosen id, the order and the count.
    const auto entityNames = [](const char* body) {
        QStringList names;
        for (const auto& entity : decoded<KnowledgeMapResponse>(body).entities)
            names.append(entity.id + QLatin1Char(':') + entity.name);
        return names;
    };
    // "nodes" stands in for "entities" when that key is missing or null. When both hold lists,
    // "entities" wins and the two are not merged.
    EXPECT_EQ(entityNames(R"({"nodes": [{"id": "n", "name": "Анна"}]})"), QStringList{"n:Анна"});
    EXPECT_EQ(entityNames(R"({"entities": [{"id": "e", "name": "Е"}], "nodes": [{"id": "n", "name": "Н"}]})"),
              QStringList{"e:Е"});
    EXPECT_EQ(entityNames(R"({"entities": null, "nodes": [{"id": "n", "name": "Н"}]})"), QStringList{"n:Н"});
    // The second key is never read once the first is present.
    EXPECT_EQ(entityNames(R"({"entities": [], "nodes": 5})"), QStringList{});
    // For an entity an empty uuid counts as none, so "i" is taken from id. A uuid that is not
    // empty wins over id, as the next line shows.
    EXPECT_EQ(entityNames(R"({"entities": [{"uuid": "", "id": "i", "name": "x"}]})"), QStringList{"i:x"});
    EXPECT_EQ(entityNames(R"({"entities": [{"uuid": "u", "id": "i", "name": "x"}]})"), QStringList{"u:x"});

    // "topics" stands in for "communities", and an episode with an empty uuid falls back to its
    // id, as an entity does.
    const auto communities = decoded<KnowledgeMapResponse>(
        R"({"topics": [{"id": "t", "name": "Т"}], "episodes": [{"uuid": "", "id": "ep", "name": "Эпизод"}]})");
    // Asserted rather than expected, because the next line indexes the list.
    ASSERT_EQ(communities.communities.size(), 1u);
    EXPECT_EQ(communities.communities[0].id, "t");
    EXPECT_EQ(communities.episodes.at(0).id, "ep");
    EXPECT_EQ(communities.episodes.at(0).source, "source");
    // A community differs from an entity here: its empty uuid is kept as the id and "c" is not
    // used. "communities" also wins over "topics", or the id would be "t".
    EXPECT_EQ(
        decoded<KnowledgeMapResponse>(
            R"({"communities": [{"uuid": "", "id": "c", "name": "C"}], "topics": [{"id": "t", "name": "T"}]})")
            .communities.at(0)
            .id,
        "");

    // The three edges cover the choice of keys. The first has just the short keys and no relation.
    // The second has an empty uuid, both source keys and a name. The third mixes source_id with
    // target_node_uuid and has both a relation and a name.
    const auto edges = decoded<KnowledgeMapResponse>(R"({"edges": [
        {"id": "e1", "source_id": "a", "target_id": "b"},
        {"uuid": "", "id": "e2", "source_node_uuid": "s", "source_id": "a", "target_id": "b", "name": "KNOWS"},
        {"uuid": "e3", "source_id": "a", "target_node_uuid": "t", "relation": "WORKS_ON", "name": "KNOWS",
         "episodes": ["ep1"]}]})")
                           .edges;
    ASSERT_EQ(edges.size(), 3u);
    // The relation is taken from "relation", then from "name", then from this default: the first
    // edge has neither key, the second has the name KNOWS, and in the third WORKS_ON wins over
    // KNOWS.
    EXPECT_EQ(edges[0].relation, "RELATED_TO");
    EXPECT_TRUE(edges[0].episodeIDs.empty());
    // An edge keeps an empty uuid as its id, as a community does, and "e2" is not used.
    EXPECT_EQ(edges[1].id, "");
    // source_node_uuid wins over source_id, so this is "s" and not "a".
    EXPECT_EQ(edges[1].sourceID, "s");
    EXPECT_EQ(edges[1].relation, "KNOWS");
    EXPECT_EQ(edges[2].relation, "WORKS_ON");
    EXPECT_EQ(edges[2].targetID, "t");
    EXPECT_EQ(edges[2].episodeIDs, std::vector<QString>{"ep1"});

    // A fallback covers a missing value, not one of the wrong type: a uuid of 5 fails although an
    // id stands beside it, and "entities" given as an object fails although "nodes" is a list. An
    // entity with an empty uuid and no id has nothing left to fall back on. An edge must have an
    // id and both ends.
    for (const char* bad : {
             R"({"entities": [{"id": "a", "name": "A"}, {"id": "b"}]})",
             R"({"entities": [{"uuid": "", "name": "A"}]})",
             R"({"entities": [{"uuid": 5, "id": "a", "name": "A"}]})",
             R"({"entities": {}, "nodes": []})",
             R"({"episodes": [{"id": "a"}]})",
             R"({"communities": [{"id": "a"}]})",
             R"({"edges": [{"id": "e", "target_id": "b"}]})",
             R"({"edges": [{"id": "e", "source_id": "a"}]})",
             R"({"edges": [{"source_id": "a", "target_id": "b"}]})",
             R"({"edges": [{"id": "e", "source_id": "a", "target_id": "b", "episodes": "ep"}]})",
             R"({"graph_ids": ["a", 1]})",
         })
        expectDecodingFailure<KnowledgeMapResponse>(bad);
}

TEST(ImportRecords, WordsAreClassifiedAndKeptAsReceived) {
    // Each word goes through three separate classifications with different answers for a word they
    // do not know: "running" is parsing as a stage, processing in the queue and done in the
    // history. Matching is case-sensitive, so "DONE" is an unknown word too. "cancelled" shows why
    // the columns are kept apart: the stage falls back to parsing, the queue shows an error, and
    // the history has a status of its own for it.
    const struct {
        const char* word;
        ImportStage stage;
        ImportItemStatus queue;
        ImportHistoryStatus history;
    } words[] = {
        {"queued", ImportStage::queued, ImportItemStatus::queued, ImportHistoryStatus::done},
        {"downloading", ImportStage::parsing, ImportItemStatus::processing, ImportHistoryStatus::done},
        {"transcribing", ImportStage::parsing, ImportItemStatus::processing, ImportHistoryStatus::done},
        {"parsing", ImportStage::parsing, ImportItemStatus::processing, ImportHistoryStatus::done},
        {"embedding", ImportStage::embedding, ImportItemStatus::processing, ImportHistoryStatus::done},
        {"extracted", ImportStage::extracting, ImportItemStatus::processing, ImportHistoryStatus::done},
        {"graphifying", ImportStage::graphifying, ImportItemStatus::processing, ImportHistoryStatus::done},
        {"done", ImportStage::done, ImportItemStatus::done, ImportHistoryStatus::done},
        {"DONE", ImportStage::parsing, ImportItemStatus::processing, ImportHistoryStatus::done},
        {"error", ImportStage::error, ImportItemStatus::error, ImportHistoryStatus::error},
        {"cancelled", ImportStage::parsing, ImportItemStatus::error, ImportHistoryStatus::cancelled},
        {"running", ImportStage::parsing, ImportItemStatus::processing, ImportHistoryStatus::done},
        {"", ImportStage::parsing, ImportItemStatus::processing, ImportHistoryStatus::done},
    };
    for (const auto& w : words) {
        SCOPED_TRACE(w.word);
        const QString word = QString::fromUtf8(w.word);
        EXPECT_EQ(mapBackendStage(word), w.stage);
        EXPECT_EQ(mapBackendItemStatus(word), w.queue);
        EXPECT_EQ(mapBackendHistoryStatus(word), w.history);
        // A full record, because the decoder refuses one with required keys missing. The "s" in
        // status and stage is a filler that is replaced below.
        ImportJobResponse job =
            decoded<ImportJobResponse>(R"({"id": "i", "kind": "file", "status": "s", "stage": "s",
            "progress": 0.5, "name": "n", "size_bytes": 1, "mime_type": "", "url": "", "text_excerpt": "",
            "entities_found": 0, "edges_found": 0, "error_message": "", "created_at": "t"})");
        // Both fields get the same word, so the checks below hold whichever of the two a
        // conversion reads.
        job.status = job.stage = word;
        // The received word stays beside the classified status, so a word the client does not know
        // is not lost when it is mapped to a fallback.
        EXPECT_EQ(job.item().backendStatus, word);
        EXPECT_EQ(job.historyItem().backendStage, word);
        EXPECT_EQ(job.item().status, w.queue);
        EXPECT_EQ(job.historyItem().status, w.history);
    }
    // importStage and importHistoryStatus are strict where the mapBackend functions are lenient:
    // they take the exact raw value and give an empty optional for another word or another case.
    EXPECT_EQ(importStage(QStringLiteral("graphifying")), ImportStage::graphifying);
    EXPECT_FALSE(importStage(QStringLiteral("Done")));
    EXPECT_FALSE(importHistoryStatus(QStringLiteral("processing")));
    // This builds a JSON string value and does not parse text, so the word needs no inner quotes.
    EXPECT_EQ(nlohmann::json("cancelled").get<ImportHistoryStatus>(), ImportHistoryStatus::cancelled);
    // "extracted" is a server word that mapBackendStage turns into extracting. It is not a stage's
    // raw value, so the strict JSON reading throws, and here the error is a DecodingError, not an
    // APIError.
    EXPECT_THROW((void)nlohmann::json("extracted").get<ImportStage>(), DecodingError);
}

TEST(ImportRecords, NamesPercentsAndWholeFailures) {
    // The shown name is the record's own name unless that is empty. Then a link shows its url and
    // a text its excerpt, and whatever is still empty shows "Импорт". A file ignores both fields,
    // so url "u" and excerpt "x" do not appear. A single space counts as a name and is not
    // trimmed.
    const struct {
        const char* name;
        const char* kind;
        const char* url;
        const char* excerpt;
        const char* shown;
    } names[] = {
        {"", "url", "https://example.ru/a", "x", "https://example.ru/a"},
        {"", "url", "", "x", "Импорт"},
        {"", "text", "u", "Отрывок", "Отрывок"},
        {"", "text", "u", "", "Импорт"},
        {"", "file", "u", "x", "Импорт"},
        {" ", "url", "u", "x", " "},
        {"Отчёт.pdf", "file", "", "", "Отчёт.pdf"},
    };
    for (const auto& n : names) {
        SCOPED_TRACE(n.shown);
        // Filled in directly and not decoded, so just the four fields that matter need a value.
        ImportJobResponse job;
        job.name = QString::fromUtf8(n.name);
        job.kind = QString::fromUtf8(n.kind);
        job.url = QString::fromUtf8(n.url);
        job.textExcerpt = QString::fromUtf8(n.excerpt);
        EXPECT_EQ(job.item().name, QString::fromUtf8(n.shown));
        EXPECT_EQ(job.historyItem().name, QString::fromUtf8(n.shown));
    }
    // Progress is scaled to percent, rounded and held within 0 to 100. 0.125 gives 12.5, which
    // rounds up to 13, while 0.994 gives 99.4 and so 99. NaN has to be caught before the
    // conversion, because turning it into an int is undefined in C++. Here it gives 0.
    const std::pair<double, int> percents[] = {{0.125, 13}, {1, 100},    {1.7, 100},       {-0.2, 0},
                                               {0, 0},      {0.994, 99}, {std::nan(""), 0}};
    for (const auto& [progress, percent] : percents)
        EXPECT_EQ(importProgressPercent(progress), percent) << progress;

    const char* job = R"({"id": "i", "graph_id": null, "kind": "file", "status": "done", "stage": "done",
        "progress": 1, "name": "", "size_bytes": 12, "mime_type": "text/plain", "url": "", "text_excerpt": "",
        "entities_found": 3, "edges_found": 2, "error_message": "", "created_at": "t"})";
    // The progress is the integer 1 in this text and still reads as a fraction, so it comes out as
    // 100 percent.
    const ImportJobResponse read = decoded<ImportJobResponse>(job);
    EXPECT_FALSE(read.graphID);
    EXPECT_EQ(read.item().progressPercent(), 100);
    nlohmann::json second = nlohmann::json::parse(job);
    // The second job differs from the first by this one missing count, so the count alone makes
    // the page below fail.
    second.erase("entities_found");
    // The inner braces hold two objects, which nlohmann::json reads as an array, and the outer
    // pair with a string first becomes an object with the key "items".
    const std::string page = nlohmann::json{{"items", {nlohmann::json::parse(job), second}}}.dump();
    expectDecodingFailure<ImportPageResponse>(page.c_str());
    nlohmann::json noError = nlohmann::json::parse(job);
    // The key is required even though its usual value is an empty string. Missing and empty are
    // not the same here.
    noError.erase("error_message");
    expectDecodingFailure<ImportJobResponse>(noError.dump().c_str());
    expectDecodingFailure<ImportJobResponse>(R"({"id": "i"})");
    // An import page must have its items, unlike a graph page, which reads {} as an empty page.
    expectDecodingFailure<ImportPageResponse>(R"({"next_cursor": "n"})");
    EXPECT_EQ(decoded<ImportPageResponse>(R"({"items": [], "next_cursor": "n"})").nextCursor, "n");
}

TEST(ImportRecords, ProgressEventsByNameAndData) {
    const char* data =
        R"({"import_id": "i1", "stage": "extracted", "progress": 0.5, "message": "m", "emitted_at": "t"})";
    // The stage is held twice: classified as extracting, and as the received word "extracted".
    const ImportProgressEvent expected{QStringLiteral("i1"),        ImportStage::extracting,
                                       QStringLiteral("extracted"), 0.5,
                                       QStringLiteral("m"),         QStringLiteral("t")};
    // Builds the event as the stream parser would hand it over. The last argument tells whether
    // the data bytes were valid UTF-8, a fact the text alone can no longer show once it has been
    // converted.
    const auto decode = [](std::optional<QString> name, QString text, bool utf8 = true) {
        return ImportProgressEvent::decode(
            SSEEvent{std::nullopt, std::move(name), std::move(text), std::nullopt, utf8},
            APIJSONCoding::makeDecoder());
    };
    // An unnamed event is read as a progress event.
    EXPECT_EQ(decode(std::nullopt, QString::fromUtf8(data)), expected);
    EXPECT_EQ(decode(QStringLiteral("progress"), QString::fromUtf8(data)), expected);
    EXPECT_EQ(expected.progressPercent(), 50);
    // An event of another name gives an empty optional. Its data is broken JSON, so the name must
    // be checked before the data is parsed, or this would throw. The match is case-sensitive, as
    // "Progress" shows below.
    EXPECT_FALSE(decode(QStringLiteral("ping"), QStringLiteral("{bad")));
    EXPECT_FALSE(decode(QStringLiteral("Progress"), QString::fromUtf8(data)));

    // The message tells the two kinds of failure apart. The UTF-8 case carries data that would
    // decode, so the flag alone makes it fail. The lone surrogate has no UTF-8 form, and its JSON
    // also lacks keys, yet the UTF-8 message is expected, so that check comes before the parsing.
    const struct {
        const char* name;
        std::optional<QString> event;
        QString data;
        const char* error;
        bool utf8 = true;
    } failing[] = {
        {"empty data", QStringLiteral("progress"), QString(), "Import progress payload is malformed."},
        {"a retry-only block", std::nullopt, QString(), "Import progress payload is malformed."},
        {"a missing key", std::nullopt,
         QStringLiteral(R"({"import_id": "i1", "stage": "done", "progress": 1, "message": "m"})"),
         "Import progress payload is malformed."},
        {"progress as text", std::nullopt,
         QStringLiteral(
             R"({"import_id": "i1", "stage": "done", "progress": "1", "message": "m", "emitted_at": "t"})"),
         "Import progress payload is malformed."},
        {"bytes that were not UTF-8", std::nullopt, QString::fromUtf8(data),
         "SSE progress event data is not UTF-8.", false},
        {"a lone surrogate", std::nullopt,
         QStringLiteral("{\"import_id\": \"") + QChar(0xDCFF) + QStringLiteral("\"}"),
         "SSE progress event data is not UTF-8."},
    };
    for (const auto& f : failing) {
        SCOPED_TRACE(f.name);
        try {
            (void)decode(f.event, f.data, f.utf8);
            ADD_FAILURE() << "decoded";
        } catch (const APIError& error) {
            // The whole error is compared, message included, unlike in expectDecodingFailure.
            EXPECT_EQ(error, APIError::decoding(QString::fromUtf8(f.error)));
        }
    }
}

TEST(ImportSupportRecords, ThePlanCondensesItsTopLevelLimits) {
    // The usage lists the plan, the sources used and their limit, then the queries today and their
    // limit. A limit of -1 becomes no limit, while 0 stays a real limit of 0. "sources" wins over
    // "sources_limit", so 3 is taken and not 10, but a null "sources" lets the 7 through. Missing
    // or null counters read as 0. The last case lists another plan with a limit of 1, which must
    // not leak into the usage.
    const struct {
        const char* body;
        ImportPlanUsage usage;
    } cases[] = {
        {R"({"plan": "premium"})", {ImportPlanCode::premium, 0, std::nullopt, 0, std::nullopt}},
        {R"({"plan": "free", "limits": {"sources": -1, "queries_per_day_limit": -1}})",
         {ImportPlanCode::free, 0, std::nullopt, 0, std::nullopt}},
        {R"({"plan": "free", "limits": {"sources_limit": 10, "queries_per_day_limit": 0}})",
         {ImportPlanCode::free, 0, 10, 0, 0}},
        {R"({"plan": "free", "limits": {"sources": 3, "sources_limit": 10}})",
         {ImportPlanCode::free, 0, 3, 0, std::nullopt}},
        {R"({"plan": "free", "limits": {"sources": null, "sources_limit": 7}, "usage": {"sources_used": 2, "queries_today": 5}})",
         {ImportPlanCode::free, 2, 7, 5, std::nullopt}},
        {R"({"plan": "free", "usage": {"sources_used": null}, "available_plans": [{"code": "premium", "title": "П",
            "subtitle": "", "description": "", "features": [], "limits": {"sources": 1}}]})",
         {ImportPlanCode::free, 0, std::nullopt, 0, std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(decoded<ImportBillingPlanResponse>(c.body).importPlanUsage(), c.usage);
    }
    EXPECT_TRUE(decoded<ImportBillingPlanResponse>(R"({"plan": "premium"})").availablePlans.empty());
    // A plan code gets no fallback: an unknown word, another case or null fails the response. The
    // text "3" fails although "sources_limit" holds a usable 10. The nested plans are checked as
    // strictly, so a missing subtitle or the code "team" fails the whole response.
    for (const char* bad :
         {R"({})", R"({"plan": null})", R"({"plan": "gold"})", R"({"plan": "Free"})",
          R"({"plan": "free", "limits": {"sources": "3", "sources_limit": 10}})",
          R"({"plan": "free", "available_plans": [{"code": "free", "title": "F", "description": "",
                                "features": []}]})",
          R"({"plan": "free", "current_plan": {"code": "team", "title": "F", "subtitle": "",
                                "description": "", "features": []}})"})
        expectDecodingFailure<ImportBillingPlanResponse>(bad);
}

TEST(ImportSupportRecords, IntegrationsInEitherShapeAndOnlyOpenableAddresses) {
    // The list may come bare or under "items", and a missing or null "items" is an empty list, not
    // an error.
    for (const char* none : {"[]", "{}", R"({"items": null})"}) {
        SCOPED_TRACE(none);
        EXPECT_TRUE(decoded<ImportIntegrationsPageResponse>(none).items.empty());
    }
    const auto page = decoded<ImportIntegrationsPageResponse>(
        R"([{"provider": "notion", "status": "soon"}, {"provider": "slack", "status": "connected", "connected_at": "t"}])");
    ASSERT_EQ(page.items.size(), 2u);
    EXPECT_EQ(page.items[0].integration(),
              (ImportIntegration{ImportIntegrationProvider::notion, ImportIntegrationStatus::soon, {}}));
    EXPECT_EQ(page.items[0].integration().id(), "notion");
    EXPECT_EQ(page.items[1].connectedAt, "t");
    EXPECT_EQ(decoded<ImportIntegrationsPageResponse>(
                  R"({"items": [{"provider": "email", "status": "disconnected"}]})")
                  .items.size(),
              1u);
    // An unknown provider or status fails the whole list and is not skipped. The last text is
    // valid JSON but neither an array nor an object.
    for (const char* bad : {R"([{"provider": "jira", "status": "soon"}])", R"([{"status": "soon"}])",
                            R"({"items": [{"provider": "notion", "status": "later"}]})", R"("notion")"})
        expectDecodingFailure<ImportIntegrationsPageResponse>(bad);
    // Pins both ends of the provider list, so a change of its order shows up here.
    EXPECT_EQ(allImportIntegrationProviders.front(), ImportIntegrationProvider::notion);
    EXPECT_EQ(rawValue(allImportIntegrationProviders.back()), "slack");

    const struct {
        const char* url;
        bool taken;
    } addresses[] = {
        {"https://notion.example/oauth?state=1", true},
        {"http://127.0.0.1:8080/oauth/notion", true},
        {"", false},
        {"http://notion.example/oauth", false},
        {"https://user@notion.example/oauth", false},
        {"https://user:pw@notion.example/", false},
        {"https:///oauth", false},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"http://localhost:8080/", false},
    };
    for (const auto& a : addresses) {
        SCOPED_TRACE(a.url);
        // Built through the JSON library so that an address is quoted correctly whatever
        // characters it holds.
        const std::string body = nlohmann::json{{"oauth_url", a.url}}.dump();
        if (a.taken)
            EXPECT_EQ(decoded<ImportIntegrationConnectResponse>(body.c_str()).oauthURL, a.url);
        else
            expectDecodingFailure<ImportIntegrationConnectResponse>(body.c_str());
    }
    expectDecodingFailure<ImportIntegrationConnectResponse>("{}");
}

class ImportSupportBackendTest : public test::KnowledgeServerTest {};

TEST_F(ImportSupportBackendTest, AnEmptyPlanIsADecodingError) {
    const APIClientImportSupportBackend support(client());
    // Both an empty body and a JSON null count as no plan, and both calls must report that with
    // the same message.
    for (auto reply : {sorvel::test::HttpResponse::empty(200), sorvel::test::HttpResponse::json("null")}) {
        server.enqueue(reply);
        EXPECT_EQ(test::apiFailure(support.loadBillingPlan()),
                  APIError::decoding(QStringLiteral("Billing plan response was empty.")));
        // Each call uses up one queued reply, so the second call needs its own.
        server.enqueue(reply);
        EXPECT_EQ(test::apiFailure(support.loadPlanUsage()),
                  APIError::decoding(QStringLiteral("Billing plan response was empty.")));
    }
}

} // namespace
} // namespace sorvel::api

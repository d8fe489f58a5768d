// The meetings window's rules, by tables over list states: what the list shows and counts, which
// region stands, what the detail's header, meta line, exports and review card say.

#include "SorvelMeetings/Views/MeetingsShellRules.h"

#include <QTimeZone>
#include <gtest/gtest.h>

namespace sorvel::meetings {
namespace {

namespace R = MeetingsShellRules;
using State = MeetingListFeature::State;

// Only the fields passed in are set, so the import id stays absent unless a test adds it.
MeetingListItem meeting(QString id, QString title, std::optional<QString> status = std::nullopt,
                        std::optional<QString> createdAt = std::nullopt) {
    MeetingListItem item;
    item.id = MeetingID(std::move(id));
    item.title = std::move(title);
    item.status = std::move(status);
    item.createdAt = std::move(createdAt);
    return item;
}

// Rows are compared by id alone, which makes both the selection and its order visible in a
// failure.
QStringList idsOf(const std::vector<MeetingListItem>& rows) {
    QStringList ids;
    for (const auto& item : rows) ids.append(item.id.rawValue);
    return ids;
}

// A detail with nothing but its id, so a test's outcome depends only on the fields it sets itself.
MeetingDetail detailOf(QString id) {
    MeetingDetail detail;
    detail.id = MeetingID(std::move(id));
    return detail;
}

MeetingListLoadError failure(const char* text) {
    return MeetingListLoadError::unexpected(QString::fromUtf8(text));
}

// ---- the list

const std::vector<MeetingListItem>& sample() {
    // The rows are deliberately out of date order and cover the awkward values: fractional
    // seconds, no date, a date that does not parse, no status, and a cancelled status in capitals
    // or with leading spaces. Several tests rely on these exact rows, so a change here shifts
    // their counts and orders.
    static const std::vector<MeetingListItem> meetings{
        meeting("a", "Планёрка отдела", "done", "2026-03-01T10:00:00Z"),
        meeting("b", "Созвон с клиентом", "transcribing", "2026-03-03T10:00:00.250Z"),
        meeting("c", "Старый разбор", "CANCELLED", "2026-02-01T10:00:00Z"),
        meeting("d", "Без даты", "  cancelled", std::nullopt),
        meeting("e", "Еще одна встреча", std::nullopt, "не дата"),
    };
    return meetings;
}

TEST(MeetingsShellRulesTest, VisibleMeetingsFollowSearchPillsAndTrimming) {
    struct Case {
        const char* name;
        MeetingFilter filter;
        const char* query;
        QStringList ids;
    };
    // The query is trimmed and lower-cased, then sought in the title, status and raw date joined
    // by spaces. That is why "клиентом trans" matches row b across the gap between title and
    // status. Rows d and e have no usable date and keep their incoming order after the dated ones.
    const Case cases[] = {
        {"everything, newest first, undated in incoming order", MeetingFilter::all, "", {"b", "a", "c", "d", "e"}},
        {"a query of spaces passes every meeting", MeetingFilter::all, "   ", {"b", "a", "c", "d", "e"}},
        {"capitals and surrounding spaces", MeetingFilter::all, "  ПЛАНЁРКА ", {"a"}},
        {"across the joining space into the status", MeetingFilter::all, "клиентом trans", {"b"}},
        {"a fragment of the raw date", MeetingFilter::all, "2026-02", {"c"}},
        {"the raw status word, not its label", MeetingFilter::all, "архив", {}},
        {"ё is not е", MeetingFilter::all, "ещё", {}},
        {"е is not ё", MeetingFilter::all, "планерка", {}},
        {"archive lower-cases but does not trim", MeetingFilter::archive, "", {"c"}},
        {"archive and a query together", MeetingFilter::archive, "разбор", {"c"}},
        {"shared keeps nothing", MeetingFilter::shared, "", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(idsOf(R::visibleMeetings(sample(), c.filter, QString::fromUtf8(c.query))), c.ids) << c.name;
}

TEST(MeetingsShellRulesTest, PillCountsIgnoreTheQueryAndCountTheArchive) {
    EXPECT_EQ(R::filterCount(sample(), MeetingFilter::all), 5);
    EXPECT_EQ(R::filterCount(sample(), MeetingFilter::shared), 0);
    // Row c counts and row d does not: "CANCELLED" matches once lower-cased, but the leading
    // spaces of "  cancelled" are not removed.
    EXPECT_EQ(R::filterCount(sample(), MeetingFilter::archive), 1);
    EXPECT_EQ(R::filterCount({}, MeetingFilter::all), 0);
    EXPECT_EQ(MeetingFilters::fromRawValue("archive"), MeetingFilter::archive);
    // Raw filter values are matched exactly, and an unknown one gives no value instead of falling
    // back to a filter.
    EXPECT_EQ(MeetingFilters::fromRawValue("Archive"), std::nullopt);
}

TEST(MeetingsShellRulesTest, CountsLineHasNoPluralAgreement) {
    EXPECT_EQ(R::listSubtitle({}), "Вся история встреч будет сохранена в граф памяти.");
    // Of the five rows only b, which is transcribing, counts as being processed.
    EXPECT_EQ(R::listSubtitle(sample()), "5 встреч · 1 обрабатывается · вся история сохранена в граф памяти");
    // Unlike the archive filter, this count trims as well as lower-cases, so "  QUEUED\n" is taken
    // as queued. A status of spaces does not count as processing.
    EXPECT_EQ(R::listSubtitle({meeting("x", "X", "  QUEUED\n"), meeting("y", "Y", "   ")}),
              "2 встреч · 1 обрабатывается · вся история сохранена в граф памяти");
    EXPECT_EQ(R::listSubtitle({meeting("x", "X")}), "1 встреч · 0 обрабатывается · вся история сохранена в граф памяти");
}

TEST(MeetingsShellRulesTest, EmptyStateFollowsTheUntrimmedQuery) {
    EXPECT_EQ(R::listEmptyState(""),
              (R::EmptyState{"mic", "Встреч пока нет", "Запиши первую встречу, и она появится здесь."}));
    // One space is enough for the search wording, although the list itself treats such a query as
    // no filter at all.
    EXPECT_EQ(R::listEmptyState(" "),
              (R::EmptyState{"search", "Ничего не нашлось", "Попробуй изменить запрос или сбросить фильтры."}));
}

TEST(MeetingsShellRulesTest, RegionAndListBodyForEachModeAndStoreState) {
    State selected;
    selected.selectedMeetingID = MeetingID("a");
    State loading;
    loading.isLoading = true;
    State failed;
    failed.loadError = failure("нет сети");
    // The states are copies built on one another: the error stays while rows are added, then
    // loading is switched on as well.
    State failedWithRows = failed;
    failedWithRows.meetings = sample();
    State refreshing = failedWithRows;
    refreshing.isLoading = true;
    struct Case {
        const char* name;
        const State* state;
        MeetingShellMode mode;
        R::Region region;
        int width;
    };
    // A selected meeting outranks the mode. Only the record region is narrow, at 720; the list and
    // the detail both take 1080.
    const Case cases[] = {
        {"no store, list", nullptr, MeetingShellMode::list, R::Region::list, 1080},
        {"no store, record", nullptr, MeetingShellMode::record, R::Region::record, 720},
        {"nothing open, record", &loading, MeetingShellMode::record, R::Region::record, 720},
        {"an open meeting wins over record", &selected, MeetingShellMode::record, R::Region::detail, 1080},
        {"an open meeting in list mode", &selected, MeetingShellMode::list, R::Region::detail, 1080},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(R::region(c.state, c.mode), c.region) << c.name;
        EXPECT_EQ(R::regionWidth(c.state, c.mode), c.width) << c.name;
    }
    // Rows already loaded stay up during a refresh and after an error, so the loading and error
    // bodies appear only when the list is empty. Without a store the body is rows, not loading.
    EXPECT_EQ(R::listBody(nullptr), R::ListBody::rows);
    EXPECT_EQ(R::listBody(&loading), R::ListBody::loading);
    EXPECT_EQ(R::listBody(&failed), R::ListBody::loadError);
    EXPECT_EQ(R::listBody(&failedWithRows), R::ListBody::rows);
    EXPECT_EQ(R::listBody(&refreshing), R::ListBody::rows);
}

TEST(MeetingsShellRulesTest, OnlyTranscribingDiarizingAndFailedReloadTheList) {
    using S = MeetingRecordingStatus;
    // Every status in the table has its expected answer written out; transcribing, diarizing and
    // failed are the three that reload.
    const std::pair<S, bool> cases[] = {
        {S::idle, false},        {S::checkingTranscriptionRuntime, false}, {S::recording, false},
        {S::paused, false},      {S::stopping, false},                     {S::transcribing, true},
        {S::diarizing, true},    {S::creatingDraft, false},                {S::importing, false},
        {S::completed, false},   {S::failed, true},
    };
    for (const auto& [status, reloads] : cases)
        EXPECT_EQ(R::refreshesListOnRecordingStatus(status), reloads) << MeetingRecordingStatuses::rawValue(status).toStdString();
}

// ---- rows

TEST(MeetingsShellRulesTest, RowMetaItemsAndOpening) {
    // With no start time set, the creation time is shown, in its raw form, followed by the import
    // id.
    MeetingListItem item = meeting("a", "A", "transcribing", "2026-03-01T10:00:00Z");
    item.importID = MeetingImportID("imp-1");
    EXPECT_EQ(R::rowMetaItems(item), (QStringList{"2026-03-01T10:00:00Z", "imp-1"}));
    // This sets the optional to an empty string, which is not the same as leaving it absent. The
    // start is therefore preferred to createdAt, and being empty it is left out, so no date is
    // shown at all.
    item.startedAt = QString();
    EXPECT_EQ(R::rowMetaItems(item), QStringList{"imp-1"}) << "an empty start is chosen, then dropped";
    EXPECT_TRUE(R::rowMetaItems(meeting("b", "B")).isEmpty());
    // The row is still transcribing, which keeps its detail closed. A status that is unknown or
    // blank does not block opening.
    EXPECT_FALSE(R::canOpenDetail(item));
    EXPECT_TRUE(R::canOpenDetail(meeting("c", "C", "something_new")));
    EXPECT_TRUE(R::canOpenDetail(meeting("d", "D", "  ")));
}

TEST(MeetingsShellRulesTest, RowExportRulesPreferTheLoadedDetail) {
    MeetingListItem a = meeting("a", "A");
    a.importID = MeetingImportID("imp-a");
    const MeetingListItem b = meeting("b", "B");
    const MeetingListItem c = meeting("c", "C");

    // The detail of a has a summary and no transcript, while the map says the opposite for a. The
    // expected values therefore show which source was used. The map's pair reads transcript first,
    // then summary.
    State byID;
    byID.detail = detailOf("a");
    byID.detail->summary = "Итоги";
    byID.rowTextExportAvailability[MeetingID("a")] = {true, false};
    byID.rowTextExportAvailability[MeetingID("b")] = {true, false};

    // The detail carries a different id from the row, so the match can come only through the
    // shared import id.
    State byImport;
    byImport.detail = detailOf("server-id");
    byImport.detail->importID = MeetingImportID("imp-a");
    byImport.detail->transcript = "текст";

    // Here neither the detail's id nor an import id of its own matches; the link is the id of its
    // import job.
    State byJob;
    byJob.detail = detailOf("other");
    byJob.detail->importJob = MeetingImportJob{};
    byJob.detail->importJob->id = "imp-a";
    byJob.detail->summaryText = " ";

    // Neither this detail nor row b has an import id. Two absent ids must not count as equal, or b
    // would take its answer from the detail of x.
    State noImports;
    noImports.detail = detailOf("x");
    noImports.detail->transcript = "текст";

    struct Case {
        const char* name;
        // States and rows are held by pointer to the locals above, which outlive the table; a null
        // state stands for no store.
        const State* state;
        const MeetingListItem* row;
        bool transcriptDisabled;
        bool summaryDisabled;
    };
    const Case cases[] = {
        {"no store: both enabled", nullptr, &a, false, false},
        {"the detail by id wins over the map", &byID, &a, true, false},
        {"the map for another meeting", &byID, &b, false, true},
        {"no entry: enabled", &byID, &c, false, false},
        {"the detail by import id", &byImport, &a, false, true},
        {"the detail by its job's id; spaces count as text", &byJob, &a, true, false},
        {"meetings without import ids never share a detail", &noImports, &b, false, false},
    };
    // Both kinds are checked for each row, because a wrongly matched detail can still give the
    // right answer for one of them.
    for (const auto& c : cases) {
        EXPECT_EQ(R::isRowExportDisabled(c.state, *c.row, MeetingTextExportKind::transcript), c.transcriptDisabled)
            << c.name;
        EXPECT_EQ(R::isRowExportDisabled(c.state, *c.row, MeetingTextExportKind::summary), c.summaryDisabled)
            << c.name;
    }
}

TEST(MeetingsShellRulesTest, BannerTextsAndTheTypedWord) {
    // The fixed wording comes first, then the error's own message after a space.
    EXPECT_EQ(R::deleteErrorMessage(failure("Сервер недоступен.")),
              "Не удалось удалить встречу. Локальный файл не тронут. Сервер недоступен.");
    EXPECT_EQ(R::rowExportErrorMessage(failure("Сервер недоступен.")),
              "Не удалось подготовить экспорт. Сервер недоступен.");
    // Surrounding whitespace and letter case are forgiven, but what is left must be the whole
    // word: a trailing full stop or a missing letter fails.
    for (const char* word : {"удалить", "Удалить ", "  УДАЛИТЬ\n"}) EXPECT_TRUE(R::isDeleteWordSafe(word)) << word;
    for (const char* word : {"удалить.", "удали", "", "delete"}) EXPECT_FALSE(R::isDeleteWordSafe(word)) << word;
}

// ---- the detail

State openMeeting() {
    // The selection, the list row and the detail all name m1, and no status, graph or error is
    // set. Tests start from this and add only what they are about.
    State state;
    state.selectedMeetingID = MeetingID("m1");
    state.selectedMeeting = meeting("m1", "Планёрка");
    state.detail = detailOf("m1");
    return state;
}

TEST(MeetingsShellRulesTest, EffectiveStatusTakesTheFirstPresentSource) {
    EXPECT_EQ(R::detailEffectiveStatus(nullptr), std::nullopt);
    State state = openMeeting();
    EXPECT_EQ(R::detailEffectiveStatus(&state), std::nullopt);
    // The sources are filled from the weakest to the strongest, and each new one takes over: the
    // job's status, the list row's, the detail's meetingStatus, then the detail's own status.
    state.detail->importJob = MeetingImportJob{};
    state.detail->importJob->status = "graphifying";
    EXPECT_EQ(R::detailEffectiveStatus(&state), "graphifying");
    state.selectedMeeting->status = "needs_review";
    EXPECT_EQ(R::detailEffectiveStatus(&state), "needs_review");
    state.detail->meetingStatus = "summary_ready";
    EXPECT_EQ(R::detailEffectiveStatus(&state), "summary_ready");
    // An empty string is a value that is present, so it hides the three sources below it and no
    // fallback takes place.
    state.detail->status = "";
    EXPECT_EQ(R::detailEffectiveStatus(&state), "") << "present but empty still counts";
}

TEST(MeetingsShellRulesTest, SummaryTextTranscriptAndExportPayload) {
    State state = openMeeting();
    // The title holds a colon and a gap between words; in the filename below both become hyphens.
    state.detail->title = "План:Q1 Q2";
    EXPECT_EQ(R::detailSummaryText(nullptr), "");
    state.detail->summary = "Кратко";
    EXPECT_EQ(R::detailSummaryText(&state), "Кратко");
    // summaryText takes precedence over summary. Only a truly empty value would pass the choice
    // on, so two spaces win over "Кратко".
    state.detail->summaryText = "  ";
    EXPECT_EQ(R::detailSummaryText(&state), "  ") << "spaces are not empty";

    // Two speaker blocks, of which only the first speaker has been renamed. The heading of that
    // block changes while its time and text stay, and a speaker without a new name keeps the old
    // label.
    state.detail->transcript = "Speaker 1 · 0:05\nПривет\n\nSpeaker 2 · 1:10\nДа";
    state.speakerNames["Speaker 1"] = "Анна";
    EXPECT_EQ(R::transcriptForActions(&state), "Анна · 0:05\nПривет\n\nSpeaker 2 · 1:10\nДа");
    const auto payload = R::detailExportPayload(&state, MeetingTextExportKind::transcript);
    ASSERT_TRUE(payload);
    EXPECT_EQ(payload->meetingID, MeetingID("m1"));
    EXPECT_EQ(payload->filename, "План-Q1-Q2-transcript.txt");
    EXPECT_EQ(payload->text, R::transcriptForActions(&state));

    // Text with no speaker headings is passed through unchanged, so the configured name has no
    // effect on it.
    state.detail->transcript = "просто текст без блоков";
    EXPECT_EQ(R::transcriptForActions(&state), "просто текст без блоков");
    state.detail->transcript.clear();
    // With no transcript text there is no payload at all, not a payload with empty text.
    EXPECT_EQ(R::detailExportPayload(&state, MeetingTextExportKind::transcript), std::nullopt);
    EXPECT_EQ(R::detailExportPayload(nullptr, MeetingTextExportKind::summary), std::nullopt);
}

TEST(MeetingsShellRulesTest, MetaLineWithAPinnedNowAndZone) {
    const QTimeZone moscow("Europe/Moscow");
    // Both the moment and its zone are fixed, so ages do not depend on the machine's clock and the
    // date case does not depend on its local zone.
    const QDateTime now(QDate(2026, 3, 10), QTime(12, 0), moscow);  // 09:00 UTC
    struct Case {
        const char* name;
        std::optional<QString> stamp;
        const char* when;
    };
    // Ages are rounded down. From 08:01:00.500 to 09:00 is 58 minutes 59.5 seconds, shown as 58,
    // and the 4 March stamp is one second short of six days, shown as 5. From a week on, the
    // calendar date is shown: 22:30 UTC on 1 March is 01:30 on 2 March in Moscow.
    const Case cases[] = {
        {"absent", std::nullopt, "сейчас"},
        {"unreadable", QString("вчера"), "сейчас"},
        {"in the future", QString("2026-03-10T10:00:00Z"), "сейчас"},
        {"under a minute", QString("2026-03-10T08:59:30Z"), "сейчас"},
        {"minutes, with fractions", QString("2026-03-10T08:01:00.500Z"), "58м"},
        {"hours", QString("2026-03-10T03:00:00Z"), "6ч"},
        {"days", QString("2026-03-04T09:00:01Z"), "5д"},
        {"a week: the date in the zone of now", QString("2026-03-01T22:30:00Z"), "02.03.2026"},
    };
    for (const auto& c : cases) {
        State state = openMeeting();
        state.selectedMeeting->createdAt = c.stamp;
        // With no counts and no graph known, the fixed phrase about the graph is all that follows
        // the age.
        EXPECT_EQ(R::detailMetaText(&state, now), QString::fromUtf8(c.when) + " · добавлено в граф") << c.name;
    }

    State state = openMeeting();
    // Two times are available, an hour and half an hour before now. The result of 30 minutes shows
    // that the job's completion is preferred to the detail's creation time.
    state.detail->createdAt = "2026-03-10T08:00:00Z";
    state.detail->importJob = MeetingImportJob{};
    state.detail->importJob->completedAt = "2026-03-10T08:30:00Z";
    // Known counts replace the general phrase about the graph, and the graph's title is looked up
    // in the list by the job's graph id.
    state.detail->importJob->entitiesFound = 4;
    state.detail->importJob->edgesFound = 7;
    state.detail->importJob->graphID = "g1";
    state.graphs = {MeetingGraph{"g1", "Работа"}};
    EXPECT_EQ(R::detailMetaText(&state, now), "30м · +4 нод, +7 связей · Работа");
    // Awaiting review takes the place of the counts, even though they are still set. The age and
    // the graph's title are not affected.
    state.detail->status = "NEEDS_REVIEW";
    EXPECT_EQ(R::detailMetaText(&state, now), "30м · ожидает проверки · Работа");
}

TEST(MeetingsShellRulesTest, MemoryChipAndGraphChoice) {
    State state = openMeeting();
    EXPECT_EQ(R::memoryChip(&state), (R::MemoryChip{"Не сохранено в память", false}));
    // The status is trimmed and lower-cased before it is compared. The second field of the chip is
    // true only in the saved case further down.
    state.detail->status = " Needs_Review\n";
    EXPECT_EQ(R::memoryChip(&state), (R::MemoryChip{"ждет вашей проверки", false}));
    state.detail->status = "in_memory";
    EXPECT_EQ(R::memoryChip(&state), (R::MemoryChip{"Сохранено в память", true}));

    // The second graph is marked archived after the list is built; the first is the one the import
    // job will point to.
    state.graphs = {MeetingGraph{"g1", "Работа"}, MeetingGraph{"g2", "Архивный"}};
    state.graphs[1].isArchived = true;
    state.detail->importJob = MeetingImportJob{};
    state.detail->importJob->graphID = "g1";
    EXPECT_EQ(R::selectedGraphID(&state), "g1") << "the import job's graph when none was chosen";
    // An explicit choice outranks the graph of the import job, which is still g1 at this point.
    state.selectedGraphID = "g2";
    EXPECT_EQ(R::selectedGraph(&state)->title, "Архивный") << "an archived choice still shows";
    // The automatic setting outranks both: neither the chosen g2 nor the job's g1 is reported
    // while it is on.
    state.isAutoGraphSelected = true;
    EXPECT_EQ(R::selectedGraphID(&state), std::nullopt);
    state.isAutoGraphSelected = false;
    // An id that matches no graph in the list gives no graph, and the import job's g1 is not used
    // in its place.
    state.selectedGraphID = "missing";
    EXPECT_EQ(R::selectedGraph(&state), std::nullopt);
    EXPECT_EQ(R::selectedGraphID(nullptr), std::nullopt);
}

TEST(MeetingsShellRulesTest, GraphChipInitialsAndColours) {
    // The first letters of the first two words, in capitals; further words are ignored. A title
    // with no words gives G.
    EXPECT_EQ(R::graphInitials("личные заметки и планы"), "ЛЗ");
    EXPECT_EQ(R::graphInitials("работа"), "Р");
    EXPECT_EQ(R::graphInitials("  "), "G");
    EXPECT_EQ(R::graphInitials(""), "G");
    // A tab does not separate words, so the whole title is one word and gives a single letter.
    EXPECT_EQ(R::graphInitials("один\tдва"), "О") << "only the plain space splits";
    EXPECT_EQ(R::graphColorRole("accent2"), "accent2");
    // Two role names are mapped to other accents, while accent2 and ink3 pass through as they are.
    // Names are compared with their case, so "Accent2" is unknown and falls back to accent, as
    // does an empty name.
    EXPECT_EQ(R::graphColorRole("ink1"), "accent4");
    EXPECT_EQ(R::graphColorRole("ink2"), "accent5");
    EXPECT_EQ(R::graphColorRole("ink3"), "ink3");
    EXPECT_EQ(R::graphColorRole("Accent2"), "accent");
    EXPECT_EQ(R::graphColorRole(""), "accent");
}

// ---- the review card

TEST(MeetingsShellRulesTest, ReviewCardThroughAMeetingsCourse) {
    using A = MeetingReviewAction;
    struct Case {
        const char* name;
        // Applied to a fresh open meeting, so a case states only what differs from one with no
        // status and no errors.
        std::function<void(State&)> setUp;
        bool shown;
        // An empty value means that no step is offered. The action is worked out apart from
        // whether the card is shown, so a hidden card can still have one.
        std::optional<A> action;
        const char* title;
        const char* tint;
        bool enabled;
    };
    // The rules interact here. An error alone brings up the card in the accent tint with its
    // action enabled for another try, even with no status set. A running step keeps its action but
    // disables it. Saving to memory needs a chosen graph, so a ready summary on the automatic
    // graph has a disabled button.
    const Case cases[] = {
        {"awaiting review", [](State& s) { s.detail->status = " Needs_Review\n"; }, true, A::finalizeMeeting,
         "Проверь встречу перед сохранением", "ink2", true},
        {"awaiting review while a rename is saved",
         [](State& s) {
             // Review is required by the flag alone, with no status set. The rename still being
             // saved is what turns the button off.
             s.detail->speakerReviewRequired = true;
             s.savingSpeakerRenameIDs.insert("Speaker 1");
         },
         true, A::finalizeMeeting, "Проверь встречу перед сохранением", "ink2", false},
        {"finalising", [](State& s) { s.detail->status = "extracted", s.isFinalizingMeeting = true; }, true,
         A::finalizeMeeting, "Сохраняю встречу в память", "ink2", false},
        {"finalising failed",
         [](State& s) { s.finalizeMeetingError = MeetingListLoadError::unexpected("Сервер занят."); }, true,
         A::finalizeMeeting, "Проверь встречу перед сохранением", "accent", true},
        {"the server builds the summary", [](State& s) { s.detail->status = "summarizing"; }, true, std::nullopt,
         "Формирую итоги", "ink2", false},
        {"preparing failed",
         [](State& s) { s.prepareSummaryError = MeetingListLoadError::unexpected("Сервер занят."); }, true,
         A::prepareSummary, "Проверь встречу перед сохранением", "accent", true},
        {"summary ready on automatic graph", [](State& s) { s.detail->status = "summary_ready"; }, true,
         A::saveToMemory, "Итоги готовы", "accent2", false},
        {"summary ready with a graph",
         [](State& s) {
             // The status alone would read as saving to memory. A finished summary status, with
             // summary text and a chosen graph, makes the card treat the summary as ready instead.
             s.detail->status = "graphifying";
             s.detail->summaryStatus = "done";
             s.detail->summary = "Итоги";
             s.selectedGraphID = "g1";
         },
         true, A::saveToMemory, "Итоги готовы", "accent2", true},
        {"summary status with a capital is not done",
         [](State& s) {
             // The summary status is compared exactly, unlike the trimmed and lower-cased meeting
             // status. "Done" therefore does not count, and the card follows "graphifying", with
             // no action offered.
             s.detail->status = "graphifying";
             s.detail->summaryStatus = "Done";
             s.detail->summary = "Итоги";
         },
         true, std::nullopt, "Сохраняю встречу в память", "ink2", false},
        {"in memory: no card", [](State& s) { s.detail->status = "done", s.isSavingToMemory = true; }, false,
         A::saveToMemory, "Сохраняю встречу в память", "ink2", false},
        {"an unknown status with nothing running", [](State& s) { s.detail->status = "whatever"; }, false,
         std::nullopt, "Проверь встречу перед сохранением", "ink2", false},
    };
    for (const auto& c : cases) {
        // Built anew on each pass, so flags and errors from one case cannot reach the next.
        State state = openMeeting();
        c.setUp(state);
        EXPECT_EQ(R::shouldShowMeetingReviewCard(&state), c.shown) << c.name;
        EXPECT_EQ(R::reviewPrimaryAction(&state), c.action) << c.name;
        EXPECT_EQ(R::reviewHeader(&state).title, QString::fromUtf8(c.title)) << c.name;
        EXPECT_EQ(R::reviewHeader(&state).tint, QString::fromUtf8(c.tint)) << c.name;
        EXPECT_EQ(R::isReviewButtonEnabled(&state), c.enabled) << c.name;
    }
}

TEST(MeetingsShellRulesTest, ReviewErrorOrderAndTitleField) {
    State state = openMeeting();
    // Errors are set from the last in rank to the first. The prepare error hides the save error,
    // and the finalise error then hides both, whatever order they arrived in.
    state.saveToMemoryError = MeetingListLoadError::unexpected("Третья.");
    state.prepareSummaryError = MeetingListLoadError::unexpected("Вторая.");
    EXPECT_EQ(R::reviewErrorText(&state), "Вторая.");
    state.finalizeMeetingError = MeetingListLoadError::unexpected("Первая.");
    EXPECT_EQ(R::reviewErrorText(&state), "Первая.");
    // With no status the title can be edited, even though all three errors are set. Once the
    // meeting is graphifying or processing, the field is locked.
    EXPECT_TRUE(R::isReviewTitleFieldEnabled(&state));
    state.detail->status = "graphifying";
    EXPECT_FALSE(R::isReviewTitleFieldEnabled(&state));
    state.detail->status = "processing";
    EXPECT_FALSE(R::isReviewTitleFieldEnabled(&state));
    // Without a store no card is shown, yet the header still returns its default title, so callers
    // may ask for it with a null state.
    EXPECT_FALSE(R::shouldShowMeetingReviewCard(nullptr));
    EXPECT_EQ(R::reviewHeader(nullptr).title, "Проверь встречу перед сохранением");
}

} // namespace
} // namespace sorvel::meetings

// The meetings list's pure rules and its two file clients: the note and the text export.

#include "SorvelMeetings/MeetingDetailPresentation.h"
#include "SorvelMeetings/MeetingListFeature.h"
#include "SorvelMeetings/MeetingListOrdering.h"
#include "SorvelMeetings/MeetingStatusPresentation.h"
#include "SorvelMeetings/MeetingTextExportClient.h"
#include "SorvelMeetings/MeetingVaultClient.h"
#include "SorvelMeetings/MeetingVaultNote.h"
#include "SorvelVault/VaultLocationStore.h"
#include "support/RunTask.h"
#include "support/TestFiles.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QTextBoundaryFinder>
#include <gtest/gtest.h>
#include <unistd.h>

namespace sorvel::meetings {
namespace {

using sorvel::test::readFile;
using sorvel::test::runTask;
using Tone = MeetingStatusPresentation::Tone;

// Sets the id and title and leaves the other fields at their defaults, so a test adds just the
// content it is about.
MeetingDetail detailOf(QString id, QString title) {
    MeetingDetail detail;
    detail.id = MeetingID(std::move(id));
    detail.title = std::move(title);
    return detail;
}

// The title repeats the id, so a test that looks at titles can tell which row one came from. It is
// read from item.id, since the parameter has been moved from by then.
MeetingListItem row(QString id, std::optional<QString> createdAt = std::nullopt,
                    std::optional<QString> importID = std::nullopt) {
    MeetingListItem item;
    item.id = MeetingID(std::move(id));
    if (importID) item.importID = MeetingImportID(*importID);
    item.title = item.id.rawValue;
    item.createdAt = std::move(createdAt);
    return item;
}

// Reduces rows to their ids in the order given, duplicates included, so one comparison checks both
// order and count.
template <typename Rows>
QStringList idsOf(const Rows& rows) {
    QStringList ids;
    for (const auto& item : rows) ids.append(item.id.rawValue);
    return ids;
}

// ---- the note

TEST(MeetingVaultNoteTest, MarkdownOfFullPartialAndEmptyDetails) {
    // Blocks come in a fixed order with one blank line between them; list entries are trimmed and
    // empty ones dropped, so the three key points give two lines.
    MeetingDetail full = detailOf("m1", "Планёрка");
    full.summaryText = "  Итоги недели\nвторая строка  ";
    full.keyPoints = {" Бюджет ", "", "Сроки"};
    full.decisions = {"Запускаем"};
    // The status "Done" ticks the box whatever its letter case, but " done" with a leading blank
    // does not. The third task has no title and is dropped, although it has a person and a done
    // status.
    full.tasks = {{"t1", "Отправить отчёт", QString("Иван"), QString("пятница"), "Done"},
                  {"t2", "Созвон", std::nullopt, std::nullopt, " done"},
                  {"t3", "", QString("Пётр"), std::nullopt, "done"}};
    // Action items follow the tasks as open boxes. "Созвон" is left out because a task already has
    // that title, and the repeated "Письмо" is written once.
    full.actionItems = {MeetingImportSummaryActionItem("Созвон"), MeetingImportSummaryActionItem("Письмо"),
                        MeetingImportSummaryActionItem("Письмо")};
    full.transcript = "\nАня · 0:05\nПривет\n";
    EXPECT_EQ(MeetingVaultNote::markdown(full),
              "# Планёрка\n\n## Саммари\nИтоги недели\nвторая строка\n\n## Ключевые мысли\n- Бюджет\n- Сроки\n\n"
              "## Решения\n- Запускаем\n\n## Задачи\n- [x] Отправить отчёт (Иван) — до пятница\n- [ ] Созвон\n"
              "- [ ] Письмо\n\n## Транскрипт\nАня · 0:05\nПривет\n");

    // "Импорт" counts as no real title, so both the base name and the heading become "Встреча".
    // With summaryText absent, the summary field supplies the text.
    MeetingDetail partial = detailOf("m2", "Импорт");
    partial.summary = "Итоги";
    EXPECT_TRUE(MeetingVaultNote::hasContent(partial));
    EXPECT_EQ(MeetingVaultNote::baseName(partial), "Встреча");
    EXPECT_EQ(MeetingVaultNote::markdown(partial), "# Встреча\n\n## Саммари\nИтоги\n");

    MeetingDetail blank = detailOf("m3", "   ");
    blank.transcript = "  \n ";
    blank.summaryText = "   ";
    blank.summary = "Итоги";  // the blank summaryText is the one chosen
    EXPECT_FALSE(MeetingVaultNote::hasContent(blank));
    // The base name is not trimmed: three blanks come back as they are, and below "Импорт " with
    // its trailing blank no longer equals the placeholder and is kept too.
    EXPECT_EQ(MeetingVaultNote::baseName(blank), "   ");
    EXPECT_EQ(MeetingVaultNote::markdown(blank), "\n") << "no block at all, still one final line feed";
    EXPECT_EQ(MeetingVaultNote::baseName(detailOf("m4", "Импорт ")), "Импорт ");
}

// The entity id is the trimmed import id if something is left after trimming, otherwise the
// trimmed meeting id. An import id of blanks therefore counts as absent.
TEST(MeetingVaultNoteTest, EntityIDPrefersTheTrimmedImportID) {
    MeetingDetail detail = detailOf(" m1 ", "x");
    EXPECT_EQ(MeetingVaultClient::entityID(detail), "m1");
    detail.importID = MeetingImportID(" 42 ");
    EXPECT_EQ(MeetingVaultClient::entityID(detail), "42");
    detail.importID = MeetingImportID("   ");
    EXPECT_EQ(MeetingVaultClient::entityID(detail), "m1");
}

class MeetingVaultClientTest : public sorvel::test::HomeTest {
protected:
    // The notes root lies inside the test's own home, so the notes written here stay out of the
    // user's folder.
    QString root() const { return home.path() + "/SORVEL"; }
    // Makes a new writer per call, but hands it the fixture's ledger, which is where notes already
    // written are remembered.
    std::shared_ptr<vault::VaultNoteWriter> writer() {
        return std::make_shared<vault::VaultNoteWriter>(vault::VaultLocationStore::fixed(root()), ledger);
    }
    vault::VaultWriteLedger ledger = vault::VaultWriteLedger::inMemory();
};

TEST_F(MeetingVaultClientTest, WritesOnceIntoTodaysMeetingsFolderAndKeepsInsideTheRoot) {
    // Five minutes past midnight, local time. The folder below must be 2026-03-09; a date taken in
    // UTC would give 8 March in zones ahead of it.
    const QDateTime writingAt(QDate(2026, 3, 9), QTime(0, 5));
    const MeetingVaultClient client = MeetingVaultClient::live(writer(), [=] { return writingAt; });
    // As a bare path this title would climb two folders up. The checks below want the note
    // directly inside the day's folder, with no slash in the rest of its path.
    MeetingDetail detail = detailOf("m1", "../../x");
    detail.importID = MeetingImportID("42");
    detail.transcript = "Текст";
    const auto first = runTask(client.writeNote(detail));
    ASSERT_EQ(first.kind, vault::VaultWriteOutcome::Kind::written);
    const QString folder = root() + "/Meetings/2026-03-09/";
    EXPECT_TRUE(first.payload.startsWith(folder)) << qPrintable(first.payload);
    EXPECT_FALSE(first.payload.mid(folder.size()).contains('/')) << "the title cannot leave the folder";
    // The cleaning touches the file name alone: the heading inside the note keeps the title as it
    // was typed.
    EXPECT_EQ(readFile(first.payload), QByteArray("# ../../x\n\n## Транскрипт\nТекст\n"));

    // A new title does not make a new note. The import id "42" is unchanged, so the second write
    // is skipped and the folder still holds one file.
    detail.title = "Другое";
    const auto second = runTask(client.writeNote(detail));
    EXPECT_EQ(second.kind, vault::VaultWriteOutcome::Kind::skippedAlreadyWritten);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 1);

    EXPECT_EQ(runTask(client.writeNote(detailOf("m2", "Пусто"))), vault::VaultWriteOutcome::skippedNoContent());
    // There is a transcript, but the id is blank and there is no import id. Without an entity id
    // nothing can be recorded as written, and the outcome is the same as for an empty meeting.
    MeetingDetail nameless = detailOf("  ", "x");
    nameless.transcript = "Текст";
    EXPECT_EQ(runTask(client.writeNote(nameless)), vault::VaultWriteOutcome::skippedNoContent());
    EXPECT_EQ(runTask(MeetingVaultClient::disabled().writeNote(detail)), vault::VaultWriteOutcome::disabled());
}

TEST_F(MeetingVaultClientTest, AFailedWriteIsReportedWithTheWritersTextAndKind) {
    // A plain file takes the path of the notes folder, so the folder cannot be made. Unlike
    // removed permissions, this fails for a privileged user as well.
    sorvel::test::writeFile(root(), "a file where the notes folder should be");
    const MeetingVaultClient client = MeetingVaultClient::live(writer());
    MeetingDetail detail = detailOf("m1", "Планёрка");
    detail.transcript = "Текст";
    // The exception is kept as a pointer because failureMessage and logFailure take it in that
    // form and work out its type themselves.
    std::exception_ptr error;
    try {
        runTask(client.writeNote(detail));
    } catch (...) {
        error = std::current_exception();
    }
    ASSERT_TRUE(error);
    EXPECT_TRUE(MeetingVaultClient::failureMessage(error).startsWith("Папка SORVEL недоступна"))
        << qPrintable(MeetingVaultClient::failureMessage(error));
    diagnostics::DiagnosticsMetadata logged;
    QString category;
    // The closure fills locals through references, so the recorder must not be used after this
    // test returns. It keeps the category and metadata and ignores the other two arguments.
    const diagnostics::DiagnosticsClient recorder{[&](auto, const QString& c, const QString&, const auto& metadata) {
        category = c;
        logged = metadata;
    }};
    // The caller's metadata is joined with the error kind: the log entry has to carry both
    // meeting_id and error_kind.
    MeetingVaultClient::logFailure(recorder, error, {{"meeting_id", "m1"}});
    EXPECT_EQ(category, "vault.meeting_note.failed");
    EXPECT_EQ(logged.value("error_kind"), "root_unavailable");
    EXPECT_EQ(logged.value("meeting_id"), "m1");
    // An exception of a foreign type gives a fixed sentence; its own text, here "x", is not shown.
    EXPECT_EQ(MeetingVaultClient::failureMessage(std::make_exception_ptr(std::runtime_error("x"))),
              "Не удалось сохранить заметку встречи в папку SORVEL.");
}

// ---- status labels and order

TEST(MeetingStatusPresentationTest, StatusTable) {
    // Both sides are optional: an absent or blank status has no presentation at all, which differs
    // from one with an empty label.
    struct Case {
        std::optional<QString> status;
        std::optional<MeetingStatusPresentation> expected;
    };
    // Known statuses are matched after trimming and without regard to letter case, so "
    // PROCESSING\n" gets the processing label. An unknown one becomes its own label, trimmed but
    // with its letters unchanged: "  Archived " gives "Archived". The spelling "canceled" is
    // unknown in this sense, while "cancelled" maps to the archive label.
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt},
        {" \n", std::nullopt},
        {" PROCESSING\n", MeetingStatusPresentation{"обрабатывается", Tone::warning, true}},
        {"summary_processing", MeetingStatusPresentation{"обрабатывается", Tone::warning, true}},
        {"extracted", MeetingStatusPresentation{"ждет вашей проверки", Tone::warning, false}},
        {"summary_ready", MeetingStatusPresentation{"итоги готовы", Tone::neutral, false}},
        {"ready", MeetingStatusPresentation{"в памяти", Tone::success, false}},
        {"in_memory", MeetingStatusPresentation{"в памяти", Tone::success, false}},
        {"cancelled", MeetingStatusPresentation{"архив", Tone::neutral, false}},
        {"canceled", MeetingStatusPresentation{"canceled", Tone::neutral, false}},
        {"FAILED", MeetingStatusPresentation{"ошибка", Tone::danger, false}},
        {"  Archived ", MeetingStatusPresentation{"Archived", Tone::neutral, false}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MeetingStatusPresentation::make(c.status), c.expected) << qPrintable(c.status.value_or("<absent>"));
}

TEST(MeetingListOrderingTest, NewestFirstWithUnreadableTimesLastInInputOrder) {
    // Five rows have no usable time: absent, a leading blank, no zone, a blank in place of the T,
    // and empty. A fraction of a second is accepted.
    const std::vector<MeetingListItem> rows = {
        row("none"),
        row("plus3", "2026-05-01T12:00:00+03:00"),  // 09:00Z
        row("zulu", "2026-05-01T10:00:00Z"),
        row("spaced", " 2026-05-01T23:00:00Z"),
        row("zoneless", "2026-05-01T23:00:00"),
        row("space-t", "2026-05-01 23:00:00Z"),
        row("fraction", "2026-05-01T10:00:00.000Z"),  // equal to zulu: stays after it
        row("empty", ""),
        row("newest", "2026-05-02T00:00:00.5Z"),
    };
    // Times are compared as moments and not as text: "plus3" reads 12:00 but is 09:00Z, so it
    // comes after "zulu" at 10:00Z. The unreadable rows close the list in input order, so the sort
    // has to be stable.
    EXPECT_EQ(idsOf(MeetingListOrdering::newestFirst(rows)),
              QStringList({"newest", "zulu", "fraction", "plus3", "none", "spaced", "zoneless", "space-t", "empty"}));
    EXPECT_TRUE(MeetingListOrdering::newestFirst({}).empty());
}

// ---- synced changes

class SyncedMeetingRulesTest : public ::testing::Test {
protected:
    MeetingListFeature::State state;
    // Puts the state in the middle of use: a detail open, a title typed, a delete confirmation
    // half filled. The selected id is passed apart from the detail, so a test can make the two
    // disagree.
    void open(const MeetingDetail& detail, QString selectedID) {
        state.selectedMeetingID = MeetingID(std::move(selectedID));
        state.detail = detail;
        state.detailTitleInput = "набрано";
        state.isDeleteConfirmationPresented = true;
        state.deleteConfirmationText = "удал";
    }
};

TEST_F(SyncedMeetingRulesTest, RemovalMatchesIdsAndImportIdsAndClosesTheOpenMeeting) {
    // This meeting goes by four names: its own id m1, the import id i1, the job's id job1 and the
    // job's meeting id m1-job.
    MeetingDetail open = detailOf("m1", "Открытая");
    open.importID = MeetingImportID("i1");
    open.importJob = MeetingImportJob{};
    open.importJob->id = "job1";
    open.importJob->meetingID = MeetingID("m1-job");
    // Removing "job1" reaches the open detail through its job, and from there its other names.
    // Rows m1, m1-job and job1 match by id and row b by its import id i1, which leaves a and c.
    state.meetings = {row("a"), row("m1"), row("b", std::nullopt, "i1"), row("m1-job"), row("job1"), row("c")};
    // The local variable named open hides the fixture's method, so the call needs this->.
    this->open(open, "other-name");
    state.isDeletingMeeting = true;

    MeetingListFeature::removeSyncedMeeting(MeetingID("job1"), state);
    EXPECT_EQ(idsOf(state.meetings), QStringList({"a", "c"}));
    EXPECT_FALSE(state.detail) << "the open detail was this meeting's, whatever the selection said";
    EXPECT_FALSE(state.selectedMeetingID);
    EXPECT_TRUE(state.deleteConfirmationText.isEmpty());
    EXPECT_TRUE(state.isDeletingMeeting) << "left to the caller";

    // The whole state is compared, so an id that matches nothing must leave every field as it was.
    const auto before = state;
    MeetingListFeature::removeSyncedMeeting(MeetingID("unknown"), state);
    EXPECT_EQ(state, before);
    MeetingListFeature::removeSyncedMeeting(MeetingID("i9"), state);
    EXPECT_EQ(state, before);
}

TEST_F(SyncedMeetingRulesTest, UpsertReplacesTheFirstMatchOrInsertsFirstAndRefreshesOnlyTheOpenMeeting) {
    // One row list and one requested id per case; the detail that arrives is the same throughout,
    // with id m2 and import id i2.
    struct Case {
        const char* name;
        std::vector<MeetingListItem> rows;
        QString requested;
        QStringList expected;
    };
    MeetingDetail fetched = detailOf("m2", "С сервера");
    fetched.importID = MeetingImportID("i2");
    fetched.summary = "Итоги";
    // A row matches if its id is the detail's id, the requested id or the detail's import id, or
    // if its import id is the requested id. Sharing just the import id i2 is not enough, so "z"
    // stays and m2 is inserted in front. With two m2 rows the first is replaced in place and the
    // second is left alone, since an upsert does not remove duplicates.
    const std::vector<Case> cases = {
        {"new row goes first", {row("a"), row("b")}, "m2", {"m2", "a", "b"}},
        {"by the detail's id", {row("a"), row("m2"), row("m2")}, "x", {"a", "m2", "m2"}},
        {"by the requested id", {row("req"), row("a")}, "req", {"m2", "a"}},
        {"by a row's import id", {row("a"), row("r", std::nullopt, "req")}, "req", {"a", "m2"}},
        {"row id is the detail's import", {row("i2")}, "x", {"m2"}},
        {"same import alone is no match", {row("z", std::nullopt, "i2")}, "x", {"m2", "z"}},
    };
    for (const auto& c : cases) {
        MeetingListFeature::State s;
        s.meetings = c.rows;
        MeetingListFeature::upsertSyncedMeeting(fetched, MeetingID(c.requested), s);
        EXPECT_EQ(idsOf(s.meetings), c.expected) << c.name;
        // The fetched meeting has a summary and no transcript, hence one false and one true. The
        // entry is stored under the detail's id, even when another id was requested.
        EXPECT_EQ(s.rowTextExportAvailability.at(MeetingID("m2")), (MeetingTextExportAvailability{false, true})) << c.name;
        EXPECT_FALSE(s.detail) << c.name << ": no meeting was open";
    }

    // Another meeting is open: only the row changes.
    MeetingDetail other = detailOf("m1", "Другая");
    // Meeting m1 is open while the change is about m2, so the detail and the half-typed title must
    // come through untouched.
    open(other, "m1");
    const auto openBefore = state;
    MeetingListFeature::upsertSyncedMeeting(fetched, MeetingID("m2"), state);
    EXPECT_EQ(state.detail, openBefore.detail);
    EXPECT_EQ(state.detailTitleInput, "набрано");

    // The open meeting: detail, row, graph and speakers refreshed; a dirty title kept.
    fetched.speakers = {{"s1", "  Аня  ", std::nullopt}, {"s2", "s2", std::nullopt}, {"s3", " ", std::nullopt}};
    state = {};
    // The selection holds the import id i2 while the detail has id m2. The two must be recognised
    // as the same meeting for the refresh to happen.
    open(detailOf("m2", "Старое"), "i2");
    // The dirty flag protects what the user has typed: the input stays "набрано", although the
    // selected row takes the server's title.
    state.isDetailTitleDirty = true;
    state.isDetailLoading = true;
    MeetingListFeature::upsertSyncedMeeting(fetched, MeetingID("m2"), state);
    EXPECT_EQ(state.detail, fetched);
    EXPECT_EQ(state.selectedMeetingID, MeetingID("i2")) << "the selection keeps its own id";
    EXPECT_EQ(state.selectedMeeting->title, "С сервера");
    EXPECT_EQ(state.detailTitleInput, "набрано");
    EXPECT_FALSE(state.isDetailLoading);
    EXPECT_TRUE(state.isAutoGraphSelected);
    EXPECT_EQ(state.speakerNames, (QMap<QString, QString>{{"s1", "Аня"}}));
}

// Either the type or the entity is enough. The last case fails on both: "meetings.x" is not a
// "meeting." type, and the entity is compared with its letter case, so "Meeting" does not count.
TEST(MeetingSyncChangeTest, ChangesAboutMeetingsAreToldByTypeOrEntity) {
    EXPECT_TRUE(MeetingListFeature::isMeetingChange({"c", "note.updated", "meeting", "m1", {}, std::nullopt}));
    EXPECT_TRUE(MeetingListFeature::isMeetingChange({"c", "meeting.deleted", "import", "m1", {}, std::nullopt}));
    EXPECT_FALSE(MeetingListFeature::isMeetingChange({"c", "meetings.x", "Meeting", "m1", {}, std::nullopt}));
}

// ---- values

TEST(MeetingListValuesTest, ErrorTextsAndTabs) {
    EXPECT_EQ(MeetingDetailTabs::fromRawValue("summary"), MeetingDetailTab::summary);
    // Tab names are matched exactly, with no trimming and no change of case; anything else gives
    // an empty result and not a default tab.
    for (const char* bad : {"Summary", " summary", ""}) EXPECT_FALSE(MeetingDetailTabs::fromRawValue(bad)) << bad;

    // A failure that already carries a load error is unwrapped by map, so its own text survives
    // and is not replaced by the generic message.
    const auto wrapped = MeetingListLoadError::map(std::make_exception_ptr(MeetingListLoadFailure(
        MeetingListLoadError::unexpected("Выбери граф памяти перед сохранением встречи."))));
    EXPECT_EQ(wrapped.errorDescription(), "Выбери граф памяти перед сохранением встречи.");
    EXPECT_EQ(MeetingListLoadError::map(std::make_exception_ptr(api::APIError::unauthorized())),
              MeetingListLoadError::api(api::APIError::unauthorized()));
    // Just an empty text falls back to the generic message; three blanks are not empty and are
    // returned as they are.
    EXPECT_EQ(MeetingListLoadError::unexpected("").errorDescription(), MeetingListLoadError::genericMessage);
    EXPECT_EQ(MeetingListLoadError::unexpected("   ").errorDescription(), "   ");
    EXPECT_EQ(MeetingListLoadError::map(std::make_exception_ptr(std::runtime_error("std::bad_alloc at 0x1"))).errorDescription(),
              MeetingListLoadError::genericMessage)
        << "what() of a plain exception never reaches the user";
    EXPECT_EQ(MeetingListLoadError::api(api::APIError::httpStatus(403, 0, std::nullopt)).errorDescription(),
              "Нет доступа к встречам.");
    EXPECT_EQ(MeetingListLoadError::api(api::APIError::httpStatus(401, 0, std::nullopt)).errorDescription(),
              "Сессия истекла. Войди заново, чтобы открыть встречи.");

    using Result = recorder::RecordingFileDeleteResult;
    // If the recording was not there to delete, nothing is left behind to warn about, so the
    // message is empty.
    EXPECT_TRUE((MeetingLocalRecordingDeleteWarning{"/r/a.m4a", Result::fileNotFound}.message().isEmpty()));
    EXPECT_TRUE((MeetingLocalRecordingDeleteWarning{"/r/a.m4a", Result::permissionDenied}.message().contains(
        "но система не дала удалить")));
}

// ---- detail presentation

TEST(MeetingDetailPresentationTest, SavedTranscriptParseTable) {
    // Turns are compared by speaker and start; an empty list means that the text had no readable
    // turn.
    struct Case {
        const char* name;
        QString text;
        std::vector<std::pair<QString, qint64>> turns;  // speaker, start
    };
    // A header is a label, a middle dot and minutes:seconds with two-digit seconds. Seconds above
    // 59 are taken as they stand: 1:75 is 60 + 75 = 135. A header with no text under it gives no
    // turn, and extra line feeds between blocks do no harm.
    const std::vector<Case> cases = {
        {"two blocks", "Вы · 0:05\nПривет\n\nСобеседник 1 · 1:75\nДа", {{"Вы", 5}, {"Собеседник 1", 135}}},
        {"leading blank lines and three feeds", "\n\nВы · 0:05\nПривет\n\n\nАня · 10:00\nДа", {{"Вы", 5}, {"Аня", 600}}},
        {"a header without text", "Вы · 0:05\n\nАня · 0:07\nДа", {{"Аня", 7}}},
        {"one-digit seconds", "Вы · 0:5\nПривет", {}},
        {"no middle dot", "Вы - 0:05\nПривет", {}},
        {"label with spaces", "Иван Петров  ·  2:03\nТекст", {{"Иван Петров", 123}}},
        {"empty", "", {}},
    };
    for (const auto& c : cases) {
        const auto turns = MeetingDetailPresentation::parseSavedTranscript(c.text);
        std::vector<std::pair<QString, qint64>> got;
        for (const auto& turn : turns) got.emplace_back(turn.speaker, turn.start);
        EXPECT_EQ(got, c.turns) << c.name;
    }
    // The start is past an hour to show that minutes are not carried into hours: 62:05 is parsed
    // and written back in the same form.
    const auto turns = MeetingDetailPresentation::parseSavedTranscript("Вы · 0:05\nПривет\n\nСобеседник 1 · 62:05\nДа");
    EXPECT_EQ(MeetingDetailPresentation::formatTranscriptTurnsForMemory(turns), "Вы · 0:05\nПривет\n\nСобеседник 1 · 62:05\nДа")
        << "the memory text reads back the same";
    const auto renamed = MeetingDetailPresentation::applySpeakerNames(turns, {{"Собеседник 1", "Ведущий"}});
    EXPECT_EQ(renamed[1].speaker, "Ведущий");
    EXPECT_EQ(renamed[1].id, turns[1].id) << "a renamed turn keeps its id";
    // A speaker without a given name is listed under the label from the transcript, so the result
    // has an entry for both.
    EXPECT_EQ(MeetingDetailPresentation::collectSpeakers(turns, {{"Вы", "Я"}}),
              (std::vector<MeetingTranscriptSpeaker>{{"Вы", "Я"}, {"Собеседник 1", "Собеседник 1"}}));
    // 3725 seconds are 62 minutes and 5 seconds, since 62 × 60 = 3720. A negative time is shown as
    // zero.
    EXPECT_EQ(MeetingDetailPresentation::formatTimestamp(3725), "62:05");
    EXPECT_EQ(MeetingDetailPresentation::formatTimestamp(-4), "0:00");
}

TEST(MeetingDetailPresentationTest, TaskLinesOfASummary) {
    // Collecting starts after the tasks heading and stops at the decisions heading, so "Другое" is
    // left out. Both bullet signs are stripped, and the "Срок:" line is taken although it has
    // none.
    EXPECT_EQ(MeetingDetailPresentation::extractActionItems(
                  "Итоги\nЗадачи\n- Позвонить\n• Отправить отчёт\nСрок: пятница\nРешения\n- Другое"),
              QStringList({"Позвонить", "Отправить отчёт", "Срок: пятница"}));
    // The heading must stand alone on its line: with a colon after it no section is opened.
    EXPECT_TRUE(MeetingDetailPresentation::extractActionItems("Задачи:\n- Позвонить").isEmpty());
    // A blank line ends the section, even directly after the heading.
    EXPECT_TRUE(MeetingDetailPresentation::extractActionItems("ЗАДАЧИ\n\n- Позвонить").isEmpty());
    // The heading may be in capitals. An ordinary line without a bullet ends the section, so "б"
    // after it is not collected.
    EXPECT_EQ(MeetingDetailPresentation::extractActionItems("ЗАДАЧИ\n- а\nПозвонить клиенту\n- б"), QStringList({"а"}));
}

TEST(MeetingDetailPresentationTest, ErrorKindAndCodeTable) {
    // The errors have different types, so the table keeps them as exception pointers, the form
    // that both functions take.
    struct Case {
        std::exception_ptr error;
        QString kind;
        QString code;
    };
    // For an HTTP status the kind is general and the code carries the number: 404 gives
    // "http_status" and "http_404". For the other errors here kind and code are the same. A load
    // failure is looked into first, so a wrapped 500 still gives "http_500", while a plain
    // exception is "unexpected".
    const std::vector<Case> cases = {
        {std::make_exception_ptr(api::APIError::httpStatus(404, 0, std::nullopt)), "http_status", "http_404"},
        {std::make_exception_ptr(api::APIError::decoding("x")), "decoding", "decoding"},
        {std::make_exception_ptr(api::APIError::transport("x")), "transport", "transport"},
        {std::make_exception_ptr(api::APIError::invalidResponse()), "invalid_response", "invalid_response"},
        {std::make_exception_ptr(api::APIError::missingAccessToken()), "missing_access_token", "missing_access_token"},
        {std::make_exception_ptr(api::APIError::refreshFailed()), "refresh_failed", "refresh_failed"},
        {std::make_exception_ptr(api::APIError::unauthorized()), "unauthorized", "unauthorized"},
        {std::make_exception_ptr(MeetingListLoadFailure(MeetingListLoadError::api(api::APIError::httpStatus(500, 0, std::nullopt)))),
         "http_status", "http_500"},
        {std::make_exception_ptr(MeetingListLoadFailure(MeetingListLoadError::unexpected("x"))), "unexpected", "unexpected"},
        {std::make_exception_ptr(std::runtime_error("x")), "unexpected", "unexpected"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(meetingListErrorKind(c.error), c.kind);
        EXPECT_EQ(meetingListErrorCode(c.error), c.code);
    }
}

// ---- text export

TEST(MeetingTextExportTest, TextsAvailabilityAndFileNames) {
    MeetingDetail detail = detailOf("m1", "Планёрка: итоги/план");
    // Two line feeds are still a transcript: the export refuses an empty text but does not trim,
    // so this one is offered and comes out unchanged.
    detail.transcript = "\n\n";
    // A summaryText that is present wins over summary even when it is blank, the same choice the
    // note makes.
    detail.summaryText = "   ";
    detail.summary = "Итоги";
    EXPECT_EQ(MeetingTextExport::textForExport(MeetingTextExportKind::summary, detail), "   ");
    const auto payload = MeetingTextExport::payload(detail.id, MeetingTextExportKind::transcript, detail);
    ASSERT_TRUE(payload);
    // Characters are replaced one for one: the colon and the blank after it give two hyphens, the
    // slash gives one.
    EXPECT_EQ(payload->filename, "Планёрка--итоги-план-transcript.txt");
    EXPECT_EQ(payload->text, "\n\n");
    EXPECT_EQ(MeetingTextExport::filename("  ", MeetingTextExportKind::summary), "meeting-summary.txt");
    EXPECT_EQ((MeetingTextExportPayload{MeetingID("m1"), MeetingTextExportKind::summary, "a-summary.txt", "x"}.id()),
              "m1-summary-a-summary.txt");
    // This detail has no transcript, so there is no payload at all, rather than one with an empty
    // text.
    EXPECT_FALSE(MeetingTextExport::payload(detail.id, MeetingTextExportKind::transcript, detailOf("m2", "x")));
    EXPECT_EQ(MeetingDetailPresentation::title(detailOf("m", "Импорт"), std::nullopt), "Встреча");
    // With no detail loaded the title comes from the row, where row() has copied it from the id.
    EXPECT_EQ(MeetingDetailPresentation::title(std::nullopt, row("r")), "r");
}

// A title from the server reaches the proposed file name: no control or format character of it
// survives there, as none survives in a note's name.
TEST(MeetingTextExportTest, ControlCharactersOfATitleLeaveTheFileName) {
    // Unwanted characters at the ends vanish, and a run of them inside becomes one hyphen; if
    // nothing is left, the name starts with "meeting". The literal is split before "c" because the
    // letter would otherwise be read as part of the hex escape. QStringLiteral takes its length
    // from the literal, so the zero character really is in the title.
    const std::vector<std::pair<QString, QString>> cases{
        {QStringLiteral("a\nb\x01" "c"), QStringLiteral("a-b-c-transcript.txt")},
        {QStringLiteral("\x7f\x1bПланёрка\x00"), QStringLiteral("Планёрка-transcript.txt")},
        {QStringLiteral("\u202Eотчёт\u202C"), QStringLiteral("отчёт-transcript.txt")},
        {QStringLiteral("итоги\u2066\u200Bплан"), QStringLiteral("итоги-план-transcript.txt")},
        {QStringLiteral("\x01\x02"), QStringLiteral("meeting-transcript.txt")},
    };
    for (const auto& [title, name] : cases) {
        SCOPED_TRACE(title.toStdString());
        EXPECT_EQ(MeetingTextExport::filename(title, MeetingTextExportKind::transcript), name);
    }
}

class MeetingTextExportClientTest : public sorvel::test::HomeTest {
protected:
    // The fixture's payload is what save() writes; a test that needs another name changes it
    // before the call.
    MeetingTextExportPayload payload{MeetingID("m1"), MeetingTextExportKind::transcript, "a-transcript.txt", "Привет\n"};
    // Runs the save to its end and returns the outcome. The default token has no stop source
    // behind it, so it cannot ask for a stop.
    MeetingTextExportOutcome save(const MeetingTextExportClient& client, std::stop_token stop = {}) {
        return runTask(client.save(payload, stop));
    }
};

TEST_F(MeetingTextExportClientTest, SavedCancelledAndFailedOutcomes) {
    const QString chosen = home.path() + "/итог.txt";
    // Stands in for the save dialog. The closure is a coroutine and reads its captured answer from
    // the closure itself, so the client that holds it must outlive the task. The temporaries below
    // last to the end of the full expression, by which time runTask has returned.
    auto choose = [&](std::optional<QString> answer) {
        return [answer](QString, std::stop_token) -> QCoro::Task<std::optional<QString>> { co_return answer; };
    };
    // The outcome carries the bare file name, although the dialog answered with a full path.
    EXPECT_EQ(save(MeetingTextExportClient::live(choose(chosen))), MeetingTextExportOutcome::saved("итог.txt"));
    EXPECT_EQ(readFile(chosen), QByteArray("Привет\n")) << "UTF-8, no byte-order mark, nothing added";

    // An empty answer means that no destination was chosen; this is a cancellation and not a
    // failure.
    EXPECT_EQ(save(MeetingTextExportClient::live(choose(std::nullopt))), MeetingTextExportOutcome::cancelled());

    std::stop_source stop;
    const QString late = home.path() + "/late.txt";
    const auto stoppedWhileWriting = MeetingTextExportClient::live(
        choose(late), [&](QString text, QString destination) -> QCoro::Task<> {
            // The real writer runs first and the stop is requested after it, so the file exists by
            // the time the stop can be noticed.
            auto writing = MeetingTextExportClient::writeTextFile(text, destination);
            co_await std::move(writing);
            stop.request_stop();
        });
    EXPECT_EQ(save(stoppedWhileWriting, stop.get_token()), MeetingTextExportOutcome::saved("late.txt"))
        << "the file was written, so the user is told";

    std::stop_source stopped;
    // Here the stop comes before the save begins. The chooser would give a usable path, yet the
    // outcome is cancelled.
    stopped.request_stop();
    EXPECT_EQ(save(MeetingTextExportClient::live(choose(chosen)), stopped.get_token()), MeetingTextExportOutcome::cancelled());

    const auto unavailable = MeetingTextExportClient::live(
        [](QString, std::stop_token) -> QCoro::Task<std::optional<QString>> {
            // The unreachable co_return makes this lambda a coroutine. Without it the exception
            // would leave the call itself instead of being stored in the task and met at the
            // await.
            throw MeetingTextExportError::destinationUnavailable();
            co_return std::nullopt;
        });
    EXPECT_EQ(save(unavailable), MeetingTextExportOutcome::failed(MeetingTextExportError::destinationUnavailable()));

    const QString locked = home.path() + "/locked";
    QDir().mkpath(locked);
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // A privileged user can write to the folder despite its permissions, so the failure is
    // expected just when access() confirms that writing is refused.
    if (::access(QFile::encodeName(locked).constData(), W_OK) != 0) {
        const auto outcome = save(MeetingTextExportClient::live(choose(locked + "/a.txt")));
        const auto* failed = std::get_if<MeetingTextExportOutcome::Failed>(&outcome.value);
        ASSERT_TRUE(failed);
        EXPECT_TRUE(failed->error.errorDescription().startsWith("Не удалось сохранить файл. "));
    }
    // Write permission is given back so that the folder can be removed with the test's home.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Fault mended: 300 Cyrillic letters made a 615-byte name, and the save failed. The name is cut at
// whole characters, as a note's name is, to what the file system takes, and the save goes through.
TEST_F(MeetingTextExportClientTest, ALongTitleIsCutToANameTheFileSystemTakes) {
    struct Case {
        const char* what;
        QString title;
        MeetingTextExportKind kind;
    };
    // These titles pass 255 bytes in different ways: two bytes a letter, one byte a letter, blanks
    // where a cut may fall, a letter with a combining mark, and signs of four bytes that take two
    // UTF-16 units. For example, 80 such signs are 320 bytes before the ending is added.
    const Case cases[] = {
        {"300 Cyrillic letters", QString(300, u'ж'), MeetingTextExportKind::transcript},
        {"300 Latin letters", QString(300, u'a'), MeetingTextExportKind::summary},
        {"words and blanks", QStringLiteral("Планёрка по бюджету ").repeated(20),
         MeetingTextExportKind::transcript},
        {"letters under marks", QStringLiteral("и\u0306").repeated(150), MeetingTextExportKind::summary},
        {"signs beyond the first plane", QStringLiteral("\U0001F4C8").repeated(80),
         MeetingTextExportKind::transcript},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString tail =
            QLatin1Char('-') + MeetingTextExportKinds::rawValue(c.kind) + QStringLiteral(".txt");
        const QString name = MeetingTextExport::filename(c.title, c.kind);
        // The limit is on encoded bytes, so the name is measured as UTF-8; QString::size() counts
        // UTF-16 units and would give half as much for Cyrillic.
        EXPECT_LE(name.toUtf8().size(), 255);
        ASSERT_TRUE(name.endsWith(tail)) << name.toStdString();
        // The cleaned title before cutting. The stem must be its beginning, which shows that the
        // cut took text from the end and changed nothing else.
        const QString whole = MeetingDetailPresentation::sanitizeFileName(c.title);
        const QString stem = name.chopped(tail.size());
        // With the 15-byte ending "-transcript.txt" 240 bytes remain, and the stem must use more
        // than 232. The margin of 8 leaves room for a last character that does not fit: one of
        // four bytes can leave three unused.
        EXPECT_GT(stem.toUtf8().size(), 255 - tail.toUtf8().size() - 8) << "cut no shorter than it must be";
        EXPECT_TRUE(whole.startsWith(stem));
        // A grapheme boundary is stricter than a valid string position: it lies neither between a
        // letter and its combining mark nor inside a surrogate pair. The boundary is looked up in
        // the whole title, because the end of the cut text would count as one by itself.
        QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, whole);
        clusters.setPosition(stem.size());
        EXPECT_TRUE(clusters.isAtBoundary()) << "cut inside a character";

        payload.filename = name;
        // The path is captured by value and the closure has a name, so it is still alive while
        // save() runs the coroutine that reads it.
        const auto chosen = [path = home.path() + u'/' +
                                    name](QString, std::stop_token) -> QCoro::Task<std::optional<QString>> {
            co_return path;
        };
        // Writing the file for real shows that the file system accepts the name, which the byte
        // count alone does not.
        EXPECT_EQ(save(MeetingTextExportClient::live(chosen)), MeetingTextExportOutcome::saved(name));
        EXPECT_EQ(readFile(home.path() + u'/' + name), QByteArray("Привет\n"));
    }
}

} // namespace
} // namespace sorvel::meetings

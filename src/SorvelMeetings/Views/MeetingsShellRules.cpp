/*
 * Derives what the meetings window shows and permits from a read-only State pointer, and turns
 * statuses and time stamps into the short Russian labels around it. The functions keep no state of
 * their own, so each answer is recomputed from its arguments. Most decisions about an open meeting
 * start at detailEffectiveStatus, whose word is trimmed and lower-cased before it is compared with
 * known status words. Those answers feed reviewPrimaryAction, the header, the button and the card,
 * so changing one status list shifts several parts of the review at once. Where several conditions
 * hold together, the order of the tests decides which one wins.
 */
#include "MeetingsShellRules.h"

#include "SorvelMeetings/MeetingDetailPresentation.h"
#include "SorvelMeetings/MeetingListOrdering.h"
#include "SorvelMeetings/MeetingStatusPresentation.h"
#include "SorvelStorage/JsonCodec.h"
#include "SorvelWhisper/WhisperTranscriptSanitizer.h"

#include <QLocale>
#include <algorithm>

namespace sorvel::meetings {

namespace {

// An absent status and a blank one both come out empty, so neither equals any of the status words
// tested in this file. " Processing " becomes "processing".
QString normalised(const std::optional<QString>& status) {
    return status ? status->trimmed().toLower() : QString();
}

// The comparison is exact and callers pass a lower-cased word, so the listed words have to be
// lower-case too or they could not match.
bool isOneOf(const QString& word, std::initializer_list<const char*> words) {
    return std::any_of(words.begin(), words.end(), [&](const char* w) { return word == QLatin1String(w); });
}

QString normalisedStatus(const MeetingsShellRules::State* state) {
    return normalised(MeetingsShellRules::detailEffectiveStatus(state));
}

} // namespace

QString MeetingFilters::rawValue(MeetingFilter filter) {
    switch (filter) {
    case MeetingFilter::all: return QStringLiteral("all");
    case MeetingFilter::shared: return QStringLiteral("shared");
    case MeetingFilter::archive: return QStringLiteral("archive");
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler that
    // warns about unhandled cases can point at a newly added filter.
    return {};
}

// Goes through rawValue for each case, so the two directions cannot drift apart, and a new filter
// is found once it is in allCases. The match is exact: "archive" is found, while "Archive" gives
// none.
std::optional<MeetingFilter> MeetingFilters::fromRawValue(const QString& text) {
    for (const auto filter : allCases)
        if (rawValue(filter) == text) return filter;
    return std::nullopt;
}

QString MeetingFilters::title(MeetingFilter filter) {
    switch (filter) {
    case MeetingFilter::all: return QStringLiteral("Все");
    case MeetingFilter::shared: return QStringLiteral("С шерингом");
    case MeetingFilter::archive: return QStringLiteral("Архив");
    }
    return {};
}

namespace MeetingsShellRules {

// A selected meeting outranks the mode: with one selected while the mode is record, the answer is
// still detail. Clearing the selection brings back the region the mode asks for.
Region region(const State* state, MeetingShellMode mode) {
    if (state && state->selectedMeetingID) return Region::detail;
    return mode == MeetingShellMode::record ? Region::record : Region::list;
}

int regionWidth(const State* state, MeetingShellMode mode) {
    return region(state, mode) == Region::record ? 720 : 1080;
}

bool refreshesListOnRecordingStatus(MeetingRecordingStatus status) {
    return status == MeetingRecordingStatus::transcribing || status == MeetingRecordingStatus::diarizing ||
           status == MeetingRecordingStatus::failed;
}

bool matchesFilter(const MeetingListItem& meeting, MeetingFilter filter) {
    switch (filter) {
    case MeetingFilter::all: return true;
    // A meeting without a status is not in the archive, and letter case is ignored, so "Cancelled"
    // counts.
    case MeetingFilter::shared: return false;
    // Lower-cased but not trimmed, unlike the badge.
    case MeetingFilter::archive: return meeting.status && meeting.status->toLower() == QLatin1String("cancelled");
    }
    return false;
}

// Searches one joined string rather than field by field, so a query may span neighbouring fields:
// title "Sync" with status "done" is found by "sync done". The stamps are searched as stored, not
// as formatted for display. A blank query accepts every meeting.
bool matchesQuery(const MeetingListItem& meeting, const QString& query) {
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty()) return true;
    QStringList parts{meeting.title};
    for (const auto* field : {&meeting.status, &meeting.startedAt, &meeting.createdAt})
        if (*field) parts.append(**field);
    return parts.join(QLatin1Char(' ')).toLower().contains(trimmed.toLower());
}

std::vector<MeetingListItem> visibleMeetings(const std::vector<MeetingListItem>& meetings, MeetingFilter filter,
                                             const QString& query) {
    std::vector<MeetingListItem> visible;
    // Sorting comes before filtering, and filtering only skips items, so the result keeps the
    // order newestFirst gave. The caller's list is const and stays as it was.
    for (auto& meeting : MeetingListOrdering::newestFirst(meetings))
        if (matchesFilter(meeting, filter) && matchesQuery(meeting, query)) visible.push_back(std::move(meeting));
    return visible;
}

// Counts by filter alone and ignores the search text, so the number can be larger than the rows
// visibleMeetings returns for the same filter.
qsizetype filterCount(const std::vector<MeetingListItem>& meetings, MeetingFilter filter) {
    return std::count_if(meetings.begin(), meetings.end(),
                         [filter](const MeetingListItem& meeting) { return matchesFilter(meeting, filter); });
}

QString listSubtitle(const std::vector<MeetingListItem>& meetings) {
    if (meetings.empty()) return QStringLiteral("Вся история встреч будет сохранена в граф памяти.");
    // Uses the same processing test as canOpenDetail, so the number shown equals the number of
    // rows that cannot be opened. With 12 meetings, 2 of them processing, the line starts "12
    // встреч · 2 обрабатывается".
    const auto processing = std::count_if(meetings.begin(), meetings.end(), [](const MeetingListItem& meeting) {
        return MeetingStatusPresentation::isProcessingStatus(meeting.status);
    });
    return QString::number(meetings.size()) + QStringLiteral(" встреч · ") + QString::number(processing) +
           QStringLiteral(" обрабатывается · вся история сохранена в граф памяти");
}

EmptyState listEmptyState(const QString& query) {
    if (query.isEmpty())
        return {QStringLiteral("mic"), QStringLiteral("Встреч пока нет"),
                QStringLiteral("Запиши первую встречу, и она появится здесь.")};
    return {QStringLiteral("search"), QStringLiteral("Ничего не нашлось"),
            QStringLiteral("Попробуй изменить запрос или сбросить фильтры.")};
}

ListBody listBody(const State* state) {
    if (!state) return ListBody::rows;
    // Loading and errors take over the body only while there are no meetings; a reload, or a
    // failed one, leaves existing rows in place. Loading is tested first, so a retry with the old
    // error still set shows as loading.
    if (state->isLoading && state->meetings.empty()) return ListBody::loading;
    if (state->loadError && state->meetings.empty()) return ListBody::loadError;
    return ListBody::rows;
}

bool canOpenDetail(const MeetingListItem& meeting) {
    return !MeetingStatusPresentation::isProcessingStatus(meeting.status);
}

QStringList rowMetaItems(const MeetingListItem& meeting) {
    QStringList items;
    // The choice goes by presence, not content: a startedAt that is present but empty still hides
    // createdAt, and the row then gets no time item.
    const auto& when = meeting.startedAt ? meeting.startedAt : meeting.createdAt;
    if (when && !when->isEmpty()) items.append(*when);
    if (meeting.importID && !meeting.importID->rawValue.isEmpty()) items.append(meeting.importID->rawValue);
    return items;
}

// Tells whether the detail already held in the state belongs to this row, so its text can be used
// directly. A meeting may be known by its own id or by its import, so several links are tried, and
// one match is enough.
std::optional<MeetingDetail> reusableDetailForRow(const State* state, const MeetingListItem& meeting) {
    if (!state || !state->detail) return std::nullopt;
    const MeetingDetail& detail = *state->detail;
    if (detail.id.rawValue == meeting.id.rawValue) return detail;
    // Both sides must have an import id; otherwise two meetings without one would count as the
    // same.
    if (detail.importID && meeting.importID && detail.importID->rawValue == meeting.importID->rawValue) return detail;
    if (detail.importJob && detail.importJob->meetingID &&
        detail.importJob->meetingID->rawValue == meeting.id.rawValue)
        return detail;
    // Covers a detail that carries no import id itself but whose job has the id the row was
    // imported under.
    if (meeting.importID && detail.importJob && detail.importJob->id == meeting.importID->rawValue) return detail;
    return std::nullopt;
}

bool isRowExportDisabled(const State* state, const MeetingListItem& meeting, MeetingTextExportKind kind) {
    // A matching detail gives the final answer from the actual text, ahead of the availability
    // recorded for the row.
    if (const auto detail = reusableDetailForRow(state, meeting))
        return MeetingTextExport::textForExport(kind, *detail).isEmpty();
    if (!state) return false;
    const auto entry = state->rowTextExportAvailability.find(meeting.id);
    // With nothing recorded for the row, export stays enabled; it is disabled only on a known lack
    // of text.
    if (entry == state->rowTextExportAvailability.end()) return false;
    return !entry->second.isAvailable(kind);
}

QString deleteErrorMessage(const MeetingListLoadError& error) {
    return QStringLiteral("Не удалось удалить встречу. Локальный файл не тронут. ") + error.errorDescription();
}

QString rowExportErrorMessage(const MeetingListLoadError& error) {
    return QStringLiteral("Не удалось подготовить экспорт. ") + error.errorDescription();
}

// The typed text is trimmed and lower-cased but the constant is not, so deleteConfirmationWord has
// to be lower-case and unpadded for any input to match.
bool isDeleteWordSafe(const QString& text) {
    return text.trimmed().toLower() == MeetingListFeature::deleteConfirmationWord;
}

// The first status present wins, from the detail itself down to the import job. Presence is what
// counts, so an empty string also stops the search. Example: no detail status, meetingStatus
// "needs_review" and a list status "processing" give "needs_review".
std::optional<QString> detailEffectiveStatus(const State* state) {
    if (!state) return std::nullopt;
    if (state->detail && state->detail->status) return state->detail->status;
    if (state->detail && state->detail->meetingStatus) return state->detail->meetingStatus;
    if (state->selectedMeeting && state->selectedMeeting->status) return state->selectedMeeting->status;
    if (state->detail && state->detail->importJob && state->detail->importJob->status)
        return state->detail->importJob->status;
    return std::nullopt;
}

std::optional<QString> selectedGraphID(const State* state) {
    // Automatic choice hides both an explicit selection and the import job's graph, so callers see
    // no graph id while it is on.
    if (!state || state->isAutoGraphSelected) return std::nullopt;
    if (state->selectedGraphID) return state->selectedGraphID;
    if (state->detail && state->detail->importJob) return state->detail->importJob->graphID;
    return std::nullopt;
}

std::optional<MeetingGraph> selectedGraph(const State* state) {
    const auto id = selectedGraphID(state);
    if (!id) return std::nullopt;
    // The state needs no check of its own here, because a null state has already produced no id.
    // An id that is absent from the loaded graphs gives none.
    for (const auto& graph : state->graphs)
        if (graph.id == *id) return graph;
    return std::nullopt;
}

QString detailTitle(const State* state) {
    if (!state) return MeetingDetailPresentation::title(std::nullopt, std::nullopt);
    return MeetingDetailPresentation::title(state->detail, state->selectedMeeting);
}

QString detailMetaText(const State* state, const QDateTime& now) {
    if (!state) return {};
    const auto& detail = state->detail;
    const auto& item = state->selectedMeeting;
    std::optional<QString> when;
    // The completion of the import is preferred over creation times. For the list item, createdAt
    // comes before startedAt, the reverse of rowMetaItems.
    if (detail && detail->importJob && detail->importJob->completedAt) when = detail->importJob->completedAt;
    else if (detail && detail->createdAt) when = detail->createdAt;
    else if (item && item->createdAt) when = item->createdAt;
    else if (item && item->startedAt) when = item->startedAt;
    std::optional<QString> status;
    // If this leaves the status unset, formatMeetingDelta falls back to the import job's status.
    if (detail && detail->status) status = detail->status;
    else if (item) status = item->status;
    // Time and progress are always present, and the graph title joins them only when the graph is
    // known, as in "5м · итоги готовы · Работа".
    QStringList parts{MeetingDetailPresentation::formatMeetingWhen(when, now),
                      MeetingDetailPresentation::formatMeetingDelta(detail ? detail->importJob : std::nullopt, status)};
    if (const auto graph = selectedGraph(state)) parts.append(graph->title);
    return parts.join(QStringLiteral(" · "));
}

MemoryChip memoryChip(const State* state) {
    const auto status = detailEffectiveStatus(state);
    // The saved test must come first, since it alone sets the flag to true; any title from
    // MeetingStatusPresentation goes out as not saved.
    if (MeetingDetailPresentation::memorySaved(status)) return {QStringLiteral("Сохранено в память"), true};
    if (const auto presentation = MeetingStatusPresentation::make(status)) return {presentation->title, false};
    return {QStringLiteral("Не сохранено в память"), false};
}

// Gives the transcript with the speakers' current names when the saved text parses into turns;
// text that yields no turns is passed through the sanitizer instead.
QString transcriptForActions(const State* state) {
    const QString transcript = state && state->detail ? state->detail->transcript : QString();
    auto turns = MeetingDetailPresentation::parseSavedTranscript(transcript);
    if (turns.empty()) return whisper::WhisperTranscriptSanitizer::sanitize(transcript);
    // The state is not checked here: this relies on the parser giving no turns for the empty text
    // that a null state leaves.
    turns = MeetingDetailPresentation::applySpeakerNames(std::move(turns), state->speakerNames);
    return MeetingDetailPresentation::formatTranscriptTurnsForMemory(turns);
}

QString detailSummaryText(const State* state) {
    if (!state || !state->detail) return {};
    return MeetingTextExport::textForExport(MeetingTextExportKind::summary, *state->detail);
}

std::optional<MeetingTextExportPayload> detailExportPayload(const State* state, MeetingTextExportKind kind) {
    const QString text =
        kind == MeetingTextExportKind::transcript ? transcriptForActions(state) : detailSummaryText(state);
    // The state is tested after the text because both text functions and detailTitle accept null,
    // while the selected id below does not.
    if (text.isEmpty() || !state || !state->selectedMeetingID) return std::nullopt;
    return MeetingTextExportPayload{*state->selectedMeetingID, kind,
                                    MeetingTextExport::filename(detailTitle(state), kind), text};
}

bool isMeetingSummaryProcessing(const State* state) {
    return isOneOf(normalisedStatus(state), {"summary_processing", "processing", "finalizing", "summarizing"});
}

// There are two ways to be ready: the status says so, or the detail has a finished summary with
// visible text. The second way excludes meetings already in memory, which would otherwise keep
// offering to save again.
bool isMeetingSummaryReady(const State* state) {
    if (normalisedStatus(state) == QLatin1String("summary_ready")) return true;
    if (!state || !state->detail) return false;
    return state->detail->summaryStatus == QStringLiteral("done") && !detailSummaryText(state).trimmed().isEmpty() &&
           !MeetingDetailPresentation::memorySaved(detailEffectiveStatus(state));
}

// A running or failed finalize keeps the inputs shown even if the status has moved on, so the
// names and title stay available for another try.
bool shouldShowFinalizeInputs(const State* state) {
    if (state && state->detail && state->detail->speakerReviewRequired) return true;
    if (isOneOf(normalisedStatus(state), {"needs_review", "extracted"})) return true;
    return state && (state->finalizeMeetingError || state->isFinalizingMeeting);
}

// The order is the priority: finalizing precedes saving, and saving precedes preparing. A meeting
// that needs speaker review yields finalizeMeeting even when its status is "summary_ready". An
// error or a running request keeps its own action selected.
std::optional<MeetingReviewAction> reviewPrimaryAction(const State* state) {
    if (shouldShowFinalizeInputs(state)) return MeetingReviewAction::finalizeMeeting;
    if (isMeetingSummaryReady(state) || (state && (state->saveToMemoryError || state->isSavingToMemory)))
        return MeetingReviewAction::saveToMemory;
    if (state && (state->prepareSummaryError || state->isPreparingSummary)) return MeetingReviewAction::prepareSummary;
    return std::nullopt;
}

bool shouldShowMeetingReviewCard(const State* state) {
    if (!state || !state->detail) return false;
    // Being in memory ends the review, so this test precedes the flags and errors below, and a
    // leftover error cannot bring the card back.
    if (MeetingDetailPresentation::memorySaved(detailEffectiveStatus(state))) return false;
    if (state->detail->speakerReviewRequired) return true;
    const QString status = normalisedStatus(state);
    if (isOneOf(status, {"needs_review", "extracted", "graphifying"})) return true;
    if (isMeetingSummaryProcessing(state) || isMeetingSummaryReady(state)) return true;
    if (state->prepareSummaryError || state->saveToMemoryError || state->finalizeMeetingError) return true;
    return state->isPreparingSummary || state->isSavingToMemory || state->isFinalizingMeeting;
}

std::optional<QString> reviewErrorText(const State* state) {
    if (!state) return std::nullopt;
    // When several errors are set, the first in this order is shown: finalize, prepare, then save.
    for (const auto* error : {&state->finalizeMeetingError, &state->prepareSummaryError, &state->saveToMemoryError})
        if (*error) return (*error)->errorDescription();
    return std::nullopt;
}

ReviewHeader reviewHeader(const State* state) {
    const bool ready = isMeetingSummaryReady(state);
    // Readiness is weighed before errors, so a ready summary keeps "accent2" even if an earlier
    // save failed.
    const QString tint = ready                   ? QStringLiteral("accent2")
                         : reviewErrorText(state) ? QStringLiteral("accent")
                                                  : QStringLiteral("ink2");
    if (ready)
        return {QStringLiteral("check2"), QStringLiteral("Итоги готовы"),
                QStringLiteral("Проверь резюме и задачи, затем сохрани встречу в выбранный граф памяти."), tint};
    // The status word or a request in progress is enough, so the header need not wait for the
    // status to change.
    if (normalisedStatus(state) == QLatin1String("graphifying") ||
        (state && (state->isSavingToMemory || state->isFinalizingMeeting)))
        return {QStringLiteral("cloud"), QStringLiteral("Сохраняю встречу в память"),
                QStringLiteral("Backend добавляет итоги в граф. Статус изменится на «в памяти» после sync-события."),
                tint};
    if (isMeetingSummaryProcessing(state) || (state && state->isPreparingSummary))
        return {QStringLiteral("spark"), QStringLiteral("Формирую итоги"),
                QStringLiteral("Имена спикеров и выбранный граф сохранены. Итоги появятся, когда backend закончит "
                               "обработку."),
                tint};
    return {QStringLiteral("info"), QStringLiteral("Проверь встречу перед сохранением"),
            QStringLiteral("Переименуй спикеров, уточни название и выбери граф. В авто-режиме backend подберёт граф "
                           "сам."),
            tint};
}

// Needs an action to run, no request in progress and no speaker rename still being saved.
bool isReviewButtonEnabled(const State* state) {
    const auto action = reviewPrimaryAction(state);
    if (!action) return false;
    if (state && (state->isPreparingSummary || state->isSavingToMemory || state->isFinalizingMeeting)) return false;
    if (state && !state->savingSpeakerRenameIDs.isEmpty()) return false;
    // Saving needs a concrete graph id, so with automatic choice on, this action stays disabled.
    // Finalizing and preparing do not ask for one.
    if (*action == MeetingReviewAction::saveToMemory) {
        const auto graph = selectedGraphID(state);
        if (!graph || graph->isEmpty()) return false;
    }
    return true;
}

bool isReviewTitleFieldEnabled(const State* state) {
    if (state && state->isFinalizingMeeting) return false;
    if (isMeetingSummaryProcessing(state)) return false;
    return normalisedStatus(state) != QLatin1String("graphifying");
}

QString graphInitials(const QString& title) {
    // Skipping empty parts guarantees that each word has a first character, so front() is valid
    // even with doubled spaces. "Team graph notes" gives "TG", "home" gives "H", and a blank title
    // gives "G".
    const QStringList words = title.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty()) return QStringLiteral("G");
    QString initials;
    for (qsizetype i = 0; i < std::min<qsizetype>(2, words.size()); ++i) initials.append(words[i].front());
    return initials.toUpper();
}

// "ink1" and "ink2" are alternative words for "accent4" and "accent5". The match is
// case-sensitive, and an unknown or empty word falls back to "accent".
QString graphColorRole(const QString& color) {
    if (color == QLatin1String("accent2")) return QStringLiteral("accent2");
    if (color == QLatin1String("accent3")) return QStringLiteral("accent3");
    if (color == QLatin1String("ink1") || color == QLatin1String("accent4")) return QStringLiteral("accent4");
    if (color == QLatin1String("ink2") || color == QLatin1String("accent5")) return QStringLiteral("accent5");
    if (color == QLatin1String("ink3")) return QStringLiteral("ink3");
    return QStringLiteral("accent");
}

} // namespace MeetingsShellRules

bool MeetingDetailPresentation::memorySaved(const std::optional<QString>& status) {
    // Lower-cases but does not trim, so "Done" is saved while "done " is not.
    return status && isOneOf(status->toLower(), {"done", "completed", "ready", "in_memory"});
}

QString MeetingDetailPresentation::formatMeetingWhen(const std::optional<QString>& stamp, const QDateTime& now) {
    const auto date = stamp ? json::parseIsoDate(*stamp) : std::nullopt;
    // A missing or unparsable stamp reads as now, and so does one in the future, whose minutes
    // fall below 1.
    if (!date) return QStringLiteral("сейчас");
    // Whole units are kept and the rest dropped: 90 minutes show as "1ч" and 1500 as "1д". From
    // 10080 minutes, which is 7 days, the date is shown.
    const qint64 minutes = date->secsTo(now) / 60;
    if (minutes < 1) return QStringLiteral("сейчас");
    if (minutes < 60) return QString::number(minutes) + QStringLiteral("м");
    if (minutes < 1440) return QString::number(minutes / 60) + QStringLiteral("ч");
    if (minutes < 10080) return QString::number(minutes / 1440) + QStringLiteral("д");
    // Converted to the zone of now first, because the calendar day can differ: 22:30 UTC on 1 May
    // is 02.05 at UTC+3.
    return QLocale(QLocale::Russian).toString(date->toTimeZone(now.timeZone()), QStringLiteral("dd.MM.yyyy"));
}

QString MeetingDetailPresentation::formatMeetingDelta(const std::optional<MeetingImportJob>& job,
                                                      const std::optional<QString>& status) {
    // A given status hides the job's status even when it is empty.
    const QString word = (status ? *status : job && job->status ? *job->status : QString()).toLower();
    if (isOneOf(word, {"needs_review", "extracted"})) return QStringLiteral("ожидает проверки");
    if (isOneOf(word, {"summary_processing", "processing"})) return QStringLiteral("формирую итоги");
    if (word == QLatin1String("summary_ready")) return QStringLiteral("итоги готовы");
    if (word == QLatin1String("graphifying")) return QStringLiteral("сохраняю в память");
    if (isOneOf(word, {"error", "failed"})) return QStringLiteral("ошибка импорта");
    if (word == QLatin1String("cancelled")) return QStringLiteral("отменено");
    QStringList parts;
    // Counts appear only for statuses not handled above. A missing count is treated as 0 and left
    // out, so 12 entities and no edges give "+12 нод"; the positive test also makes the
    // dereference valid.
    if (job && job->entitiesFound.value_or(0) > 0) parts.append(QStringLiteral("+%1 нод").arg(*job->entitiesFound));
    if (job && job->edgesFound.value_or(0) > 0) parts.append(QStringLiteral("+%1 связей").arg(*job->edgesFound));
    return parts.isEmpty() ? QStringLiteral("добавлено в граф") : parts.join(QStringLiteral(", "));
}

} // namespace sorvel::meetings

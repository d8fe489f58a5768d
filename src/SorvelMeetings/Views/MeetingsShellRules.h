#pragma once

#include "SorvelMeetings/MeetingListFeature.h"
#include "SorvelMeetings/MeetingRecordingValues.h"

#include <QDateTime>
#include <QTimeZone>
#include <optional>
#include <vector>

namespace sorvel::meetings {

enum class MeetingShellMode { list, record };

enum class MeetingFilter { all, shared, archive };

namespace MeetingFilters {
inline constexpr std::array<MeetingFilter, 3> allCases{MeetingFilter::all, MeetingFilter::shared,
                                                       MeetingFilter::archive};
QString rawValue(MeetingFilter filter);
std::optional<MeetingFilter> fromRawValue(const QString& text);
QString title(MeetingFilter filter);
} // namespace MeetingFilters

enum class MeetingReviewAction { finalizeMeeting, prepareSummary, saveToMemory };

// The derived rules of the meetings window over the list store's state. A null state stands for a
// window without a list store: every reader gives its neutral value.
namespace MeetingsShellRules {

using State = MeetingListFeature::State;

enum class Region { list, record, detail };
Region region(const State* state, MeetingShellMode mode);
// The widest the region's column grows.
int regionWidth(const State* state, MeetingShellMode mode);

// The recording's status became this one: its meeting has reached the server, or its run ended
// in a failure, so the list is loaded again.
bool refreshesListOnRecordingStatus(MeetingRecordingStatus status);

bool matchesFilter(const MeetingListItem& meeting, MeetingFilter filter);
bool matchesQuery(const MeetingListItem& meeting, const QString& query);
std::vector<MeetingListItem> visibleMeetings(const std::vector<MeetingListItem>& meetings, MeetingFilter filter,
                                             const QString& query);
qsizetype filterCount(const std::vector<MeetingListItem>& meetings, MeetingFilter filter);
QString listSubtitle(const std::vector<MeetingListItem>& meetings);

struct EmptyState {
    QString iconName;
    QString title;
    QString message;
    friend bool operator==(const EmptyState&, const EmptyState&) = default;
};
EmptyState listEmptyState(const QString& query);

enum class ListBody { loading, loadError, rows };
ListBody listBody(const State* state);

bool canOpenDetail(const MeetingListItem& meeting);
QStringList rowMetaItems(const MeetingListItem& meeting);
std::optional<MeetingDetail> reusableDetailForRow(const State* state, const MeetingListItem& meeting);
bool isRowExportDisabled(const State* state, const MeetingListItem& meeting, MeetingTextExportKind kind);

QString deleteErrorMessage(const MeetingListLoadError& error);
QString rowExportErrorMessage(const MeetingListLoadError& error);
bool isDeleteWordSafe(const QString& text);

std::optional<QString> detailEffectiveStatus(const State* state);
std::optional<QString> selectedGraphID(const State* state);
std::optional<MeetingGraph> selectedGraph(const State* state);
QString detailTitle(const State* state);
QString detailMetaText(const State* state, const QDateTime& now);
struct MemoryChip {
    QString text;
    bool isSaved = false;
    friend bool operator==(const MemoryChip&, const MemoryChip&) = default;
};
MemoryChip memoryChip(const State* state);

QString transcriptForActions(const State* state);
QString detailSummaryText(const State* state);
// The file the detail's export writes; none when there is nothing to write or no meeting open.
std::optional<MeetingTextExportPayload> detailExportPayload(const State* state, MeetingTextExportKind kind);

bool isMeetingSummaryProcessing(const State* state);
bool isMeetingSummaryReady(const State* state);
bool shouldShowFinalizeInputs(const State* state);
std::optional<MeetingReviewAction> reviewPrimaryAction(const State* state);
bool shouldShowMeetingReviewCard(const State* state);
std::optional<QString> reviewErrorText(const State* state);
struct ReviewHeader {
    QString iconName;
    QString title;
    QString message;
    // "accent2", "accent" or "ink2"
    QString tint;
    friend bool operator==(const ReviewHeader&, const ReviewHeader&) = default;
};
ReviewHeader reviewHeader(const State* state);
bool isReviewButtonEnabled(const State* state);
bool isReviewTitleFieldEnabled(const State* state);

QString graphInitials(const QString& title);
// The design colour role a graph's colour word stands for.
QString graphColorRole(const QString& color);

} // namespace MeetingsShellRules

namespace MeetingDetailPresentation {
bool memorySaved(const std::optional<QString>& status);
// A short age of the stamp: minutes, hours, days, then the date in the given zone.
QString formatMeetingWhen(const std::optional<QString>& stamp, const QDateTime& now);
QString formatMeetingDelta(const std::optional<MeetingImportJob>& job, const std::optional<QString>& status);
} // namespace MeetingDetailPresentation

} // namespace sorvel::meetings

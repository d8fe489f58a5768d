/*
 * Applies one meeting's arrival or removal to the list state and keeps the open detail in step
 * with it. A meeting can be known by its own id, its import's id or an id from its import job, so
 * the state changes rest on helpers that match across these. An upsert turns the detail into a
 * row, replaces or inserts it, then refreshes the open detail if it is the same meeting; a removal
 * gathers the ids, erases the rows and closes the detail. Everything works on the State passed in
 * and starts no effect.
 */
#include "MeetingListFeature.h"

#include <algorithm>

namespace sorvel::meetings {

namespace {

MeetingListItem rowOf(const MeetingDetail& detail) {
    // The values go in by position, so they must follow the order MeetingListItem expects.
    return MeetingListItem{detail.id, detail.importID, detail.title, detail.status, detail.startedAt, detail.createdAt};
}

} // namespace

std::optional<MeetingDetail> reusableDetail(const MeetingID& id, const MeetingListFeature::State& state) {
    if (!state.detail) return std::nullopt;
    const MeetingDetail& detail = *state.detail;
    if (detail.id == id) return detail;
    // Meeting and import ids are compared by raw value: a request for "i7" finds the detail with
    // id "m3" and importID "i7".
    if (detail.importID && detail.importID->rawValue == id.rawValue) return detail;
    if (detail.importJob && detail.importJob->meetingID && *detail.importJob->meetingID == id) return detail;
    if (detail.importJob && detail.importJob->id == id.rawValue) return detail;
    return std::nullopt;
}

QSet<QString> meetingIDsToRemove(const MeetingID& selectedID, const std::optional<MeetingDetail>& detail) {
    // Starting from the requested id lets a removal work on the list even when no detail is at
    // hand.
    QSet<QString> ids{selectedID.rawValue};
    if (!detail) return ids;
    ids.insert(detail->id.rawValue);
    if (detail->importID) ids.insert(detail->importID->rawValue);
    if (detail->importJob && detail->importJob->meetingID) ids.insert(detail->importJob->meetingID->rawValue);
    return ids;
}

bool isOpenMeeting(const MeetingDetail& detail, const MeetingID& requestedID, const MeetingListFeature::State& state) {
    // With nothing selected no detail counts as open, so a result that arrives after closing
    // cannot fill the detail again.
    if (!state.selectedMeetingID) return false;
    const QString& selected = state.selectedMeetingID->rawValue;
    return selected == requestedID.rawValue || selected == detail.id.rawValue ||
           (detail.importID && detail.importID->rawValue == selected);
}

void MeetingListFeature::clearDetailSelection(State& state) {
    state.selectedMeetingID.reset();
    state.selectedMeeting.reset();
    state.detail.reset();
    state.isDetailLoading = false;
    state.detailError.reset();
    state.detailTab = MeetingDetailTab::transcript;
    state.selectedGraphID.reset();
    state.isAutoGraphSelected = false;
    state.detailTitleInput.clear();
    state.isDetailTitleDirty = false;
    state.isGraphSelectionDirty = false;
    state.speakerNames.clear();
    state.savingSpeakerRenameIDs.clear();
    state.speakerRenameError.reset();
    state.isPreparingSummary = false;
    state.prepareSummaryError.reset();
    state.isSavingToMemory = false;
    state.saveToMemoryError.reset();
    state.isFinalizingMeeting = false;
    state.finalizeMeetingError.reset();
    state.isDeleteConfirmationPresented = false;
    state.deleteConfirmationText.clear();
    state.deleteTargetID.reset();
    state.deleteTargetDetail.reset();
}

void MeetingListFeature::hydrateDetailGraph(const MeetingDetail& detail, State& state) {
    // A graph the user picked must survive a refresh that arrives while the detail is open.
    if (state.isGraphSelectionDirty) return;
    state.selectedGraphID = detail.importJob ? detail.importJob->graphID : std::nullopt;
    state.isAutoGraphSelected = !state.selectedGraphID.has_value();
}

void MeetingListFeature::hydrateSpeakerNames(const MeetingDetail& detail, State& state) {
    QMap<QString, QString> names;
    for (const MeetingSpeakerImportDTO& speaker : detail.speakers) {
        const QString name = speaker.name.trimmed();
        if (name.isEmpty() || name == speaker.id) continue;
        // If a speaker id occurs twice, the later usable name replaces the earlier one.
        names.insert(speaker.id, name);
    }
    state.speakerNames = names;
}

void MeetingListFeature::removeSyncedMeeting(const MeetingID& id, State& state) {
    // This is a copy and is taken first, because clearDetailSelection below empties state.detail.
    const std::optional<MeetingDetail> found = reusableDetail(id, state);
    const QSet<QString> ids = meetingIDsToRemove(id, found);
    std::erase_if(state.meetings, [&](const MeetingListItem& row) {
        return ids.contains(row.id.rawValue) || (row.importID && ids.contains(row.importID->rawValue));
    });
    // A found detail closes the meeting by itself: an id equal only to importJob->id matches there
    // even if no selection id is in the set.
    const bool isOpen = (state.selectedMeetingID && ids.contains(state.selectedMeetingID->rawValue)) ||
                        (state.selectedMeeting && ids.contains(state.selectedMeeting->id.rawValue)) ||
                        (state.selectedMeeting && state.selectedMeeting->importID &&
                         ids.contains(state.selectedMeeting->importID->rawValue)) ||
                        found.has_value();
    if (isOpen) clearDetailSelection(state);
}

void MeetingListFeature::upsertSyncedMeeting(const MeetingDetail& detail, const MeetingID& requestedID, State& state) {
    const MeetingListItem row = rowOf(detail);
    const auto match = std::find_if(state.meetings.begin(), state.meetings.end(), [&](const MeetingListItem& item) {
        return item.id == detail.id || item.id == requestedID ||
               (item.importID && item.importID->rawValue == requestedID.rawValue) ||
               (detail.importID && detail.importID->rawValue == item.id.rawValue);
    });
    // A replaced row keeps its place: row "i7" becomes meeting "m3" with importID "i7" without
    // moving.
    if (match != state.meetings.end())
        *match = row;
    else
        state.meetings.insert(state.meetings.begin(), row);
    if (isOpenMeeting(detail, requestedID, state)) {
        state.selectedMeeting = row;
        state.detail = detail;
        state.isDetailLoading = false;
        state.detailError.reset();
        hydrateDetailGraph(detail, state);
        // A title being edited is kept; only an untouched input follows the server's title.
        if (!state.isDetailTitleDirty) state.detailTitleInput = detail.title;
        hydrateSpeakerNames(detail, state);
    }
    // Runs for closed meetings too, since rows outside the open detail also have an entry here.
    state.rowTextExportAvailability[detail.id] = MeetingTextExport::availability(detail);
}

bool MeetingListFeature::isMeetingChange(const api::SyncChange& change) {
    // The dot in the prefix matters: "meeting.updated" passes, while "meetings.updated" passes
    // only through its entityType.
    return change.entityType == u"meeting" || change.type.startsWith(QStringLiteral("meeting."));
}

} // namespace sorvel::meetings

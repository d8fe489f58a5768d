#pragma once

#include "SorvelMeetings/MeetingDetailPresentation.h"
#include "SorvelMeetings/MeetingListFeature.h"

#include <QStringList>
#include <optional>
#include <vector>

namespace sorvel::meetings {

// The rules of an open meeting's tabs (transcript with its player, people, summary, tasks) over
// the list store's state; a null state is a window without a list store.
namespace MeetingDetailTabsRules {

using State = MeetingListFeature::State;

QString tabTitle(MeetingDetailTab tab);
// The store's tab; the transcript without a store.
MeetingDetailTab detailTab(const State* state);

// Palette index 0..3 of a speaker: the user's own voice, an unknown speaker, else by the parity
// of the number in the label (none, or one that is not plain ASCII digits: 1).
int speakerToneIndex(const QString& speakerID);
// The player's seconds as a turn's timestamp: the fraction is dropped, and what is not a finite
// number reads 0:00.
QString playerTimestamp(double seconds);
// The initial on a voice button: the trimmed name's first character upper-cased, "?" for none.
QString speakerInitial(const QString& name);

// The open meeting's turns under the names the user chose, parsed afresh from its saved transcript.
std::vector<MeetingTranscriptTurn> detailTurns(const State* state);
std::vector<MeetingTranscriptSpeaker> detailSpeakers(const State* state);
// The last turn starting at most a quarter second after the position; none before the first.
std::optional<QString> activeTurnID(const std::vector<MeetingTranscriptTurn>& turns, double currentTime);
// The start of a speaker's first turn, for a voice preview.
std::optional<qint64> firstTurnStart(const std::vector<MeetingTranscriptTurn>& turns, const QString& speakerID);
// Remembered names not already shown for this meeting, in the directory's order; exact comparison.
QStringList knownSpeakerNames(const std::vector<MeetingTranscriptSpeaker>& speakers, const QStringList& remembered);

// The loaded detail's action items as they are, else those found in the summary text.
QStringList taskLines(const State* state);
// What the transcript tab shows when no turn could be read.
QString transcriptFallbackText(const State* state);
QString summaryPanelText(const State* state);

} // namespace MeetingDetailTabsRules

} // namespace sorvel::meetings

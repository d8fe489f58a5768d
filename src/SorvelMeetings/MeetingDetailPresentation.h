#pragma once

#include "MeetingDetail.h"
#include "MeetingListItem.h"

#include <QMap>
#include <QString>
#include <exception>
#include <optional>
#include <vector>

namespace sorvel::meetings {

// One speaker's turn of a saved transcript; times in whole seconds.
struct MeetingTranscriptTurn {
    QString id;
    QString speakerID;
    QString speaker;
    qint64 start = 0;
    qint64 end = 0;
    QString text;
    friend bool operator==(const MeetingTranscriptTurn&, const MeetingTranscriptTurn&) = default;
};

struct MeetingTranscriptSpeaker {
    QString id;
    QString name;
    friend bool operator==(const MeetingTranscriptSpeaker&, const MeetingTranscriptSpeaker&) = default;
};

// Rules of how an open meeting is shown and named.
namespace MeetingDetailPresentation {

// Whole minutes, ":" and two-digit seconds; negative counts as 0 (3725 gives "62:05").
QString formatTimestamp(qint64 seconds);
// The lines of the summary's "Задачи"/"Action items" list, up to a blank line or the next
// heading, without their "-"/"•" bullets.
QStringList extractActionItems(const QString& summary);
// Control and format characters become spaces; then trimmed, each run of \ / : * ? " < > |
// becomes "-", then each run of white space "-"; "meeting" when nothing is left.
QString sanitizeFileName(const QString& text);
// The detail's title, else the row's; "Встреча" for an empty title and for "Импорт".
QString title(const std::optional<MeetingDetail>& detail, const std::optional<MeetingListItem>& listItem);

// Blocks "<label> · M:SS\n<text>" split at runs of two or more line feeds; other blocks and
// blocks whose text cleans down to nothing give no turn.
std::vector<MeetingTranscriptTurn> parseSavedTranscript(const QString& transcript);
std::vector<MeetingTranscriptTurn> applySpeakerNames(std::vector<MeetingTranscriptTurn> turns,
                                                     const QMap<QString, QString>& names);
// One speaker per label, in order of first appearance, under the name the user gave when any.
std::vector<MeetingTranscriptSpeaker> collectSpeakers(const std::vector<MeetingTranscriptTurn>& turns,
                                                      const QMap<QString, QString>& names);
QString formatTranscriptTurnsForMemory(const std::vector<MeetingTranscriptTurn>& turns);
// The trimmed local recording path of the detail's metadata ("recordingPath", "recording_path",
// "localRecordingPath", "local_recording_path", the first non-blank text); it is only ever
// handed to the deletion service, which decides whether it lies in the recordings folder.
std::optional<QString> recordingPath(const std::optional<MeetingDetail>& detail);

} // namespace MeetingDetailPresentation

// The diagnostics kind and code of any failure of the list's effects: an APIError (bare or inside
// a list error) by its case ("http_status"/"http_404"), anything else "unexpected".
QString meetingListErrorKind(std::exception_ptr error);
QString meetingListErrorCode(std::exception_ptr error);

} // namespace sorvel::meetings

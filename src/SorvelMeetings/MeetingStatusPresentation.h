#pragma once

#include <QString>
#include <optional>

namespace sorvel::meetings {

// A server status as the meetings list shows it: a short Russian label, the badge's colour family
// and whether the server is still working on the meeting.
struct MeetingStatusPresentation {
    enum class Tone { neutral, success, warning, danger };

    QString title;
    Tone tone = Tone::neutral;
    bool isProcessing = false;

    // Nothing for an absent or blank status; an unknown word keeps its letters as received.
    static std::optional<MeetingStatusPresentation> make(const std::optional<QString>& status);
    // Not in progress for no presentation.
    static bool isProcessingStatus(const std::optional<QString>& status);

    friend bool operator==(const MeetingStatusPresentation&, const MeetingStatusPresentation&) = default;
};

} // namespace sorvel::meetings

#pragma once

#include "MeetingDiarizationSegment.h"

#include <optional>
#include <vector>

// Relabels, span by span, the spans clearly louder on the microphone than on the system track as
// the user's own, when the recording also has spans clearly louder on the system track. A tone on
// the system track (a ringtone, a notification) is nobody's speech: a span whose system sound is a
// tone is the user's when the microphone holds a voice beside it, and is left out when the
// microphone holds silence or the tone's echo. Reads both files whole at every call; pure
// otherwise, and safe on any thread.
namespace sorvel::meetings::MeetingTrackSpeakerSplitter {

// A span at +6 dB or more (microphone over system) is the user's, at −6 dB or less another's.
inline constexpr double minimumMarginDecibels = 6;
inline const QString ownerSpeaker = QStringLiteral("owner-track");
// Beside a tone on the system track, a microphone at this level or louder holds the user's voice.
inline constexpr double voiceOnMicrophoneAtLeast = -50;

struct Relabelling {
    // Every span in input order but the tones' own, the user's relabelled "owner-track", the
    // others as they were.
    std::vector<MeetingDiarizationSegment> segments;
    QString ownerSpeaker;

    friend bool operator==(const Relabelling&, const Relabelling&) = default;
};

// Nothing unless both tracks are there and readable and the spans hold at least one of the
// user's and one of another's. Never fails.
std::optional<Relabelling> relabelled(const std::vector<MeetingDiarizationSegment>& segments,
                                      const QString& microphoneTrack, const QString& systemTrack);

} // namespace sorvel::meetings::MeetingTrackSpeakerSplitter

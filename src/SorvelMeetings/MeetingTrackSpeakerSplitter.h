#pragma once

#include "MeetingDiarizationSegment.h"

#include <optional>
#include <vector>

// Gives the user's own speech the label "owner-track" from the session's two tracks, window by
// window (MeetingTrackActivity): each span is cut where the side that carries the voice changes,
// its pieces where the user speaks become the user's, the others keep the engine's label (where
// both tracks carry a voice, neither clearly louder, the label says whose: a label mostly the
// user's is the user's), and a piece that only a tone fills (a ringtone, a notification) is
// nobody's and goes. A label whose
// spans are mostly the user's gives its other pieces to the label that holds most of the other
// side's speech. The user's speech that no span covers gets a span of its own, and so does the
// other side's (a one-word answer the engine left out), under that label. Reads both files whole
// at every call; pure otherwise, and safe on any thread.
namespace sorvel::meetings::MeetingTrackSpeakerSplitter {

inline const QString ownerSpeaker = QStringLiteral("owner-track");
// The speech no span covers becomes a span from this length on.
inline constexpr double shortestUncovered = 0.2;
// How far into the pause after the user's voice its words may be timed, and before it (below).
inline constexpr double lateWords = 0.6;
inline constexpr double earlyWords = 1.5;

struct Relabelling {
    // The pieces of the spans in time order, the user's labelled "owner-track".
    std::vector<MeetingDiarizationSegment> segments;
    QString ownerSpeaker;

    friend bool operator==(const Relabelling&, const Relabelling&) = default;
};

// Nothing unless both tracks are there and readable, the user speaks in some span, and the system
// track sounds in some piece that is not the user's. Never fails.
std::optional<Relabelling> relabelled(const std::vector<MeetingDiarizationSegment>& segments,
                                      const QString& microphoneTrack, const QString& systemTrack);

} // namespace sorvel::meetings::MeetingTrackSpeakerSplitter

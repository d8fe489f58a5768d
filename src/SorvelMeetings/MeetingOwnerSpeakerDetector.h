#pragma once

#include "MeetingDiarizationSegment.h"

#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace sorvel::recorder {
class PcmBuffer;
}

// Tells which diarized speaker is the user from the session's two tracks: the user is loud on
// the microphone and quiet on the system track, the others the reverse. Reads both files whole
// at every call, keeping one double per 20 ms; pure otherwise, and safe on any thread.
namespace sorvel::meetings::MeetingOwnerSpeakerDetector {

// Seconds per envelope window.
inline constexpr double windowSeconds = 0.02;
// Added to a mean square before its logarithm: silence is -90 dB.
inline constexpr double levelFloor = 1e-9;
// A lone speaker is the user when the system track stays below this while it speaks.
inline constexpr double loneSpeakerSystemLevelBelow = -60;
// Among several speakers the best margin must beat the runner-up's by at least this.
inline constexpr double winningMargin = 8;

// One mean square (samples on the −1…1 scale, all channels) per window of the file, read at the
// file's own rate and channels; the last window may be shorter. Nothing for a file that cannot be
// read to its end or holds no audio.
std::optional<std::vector<double>> envelope(const QString& path);
// The mean of the buffer's squared samples over all its frames and channels; 0 when empty.
double meanSquare(const recorder::PcmBuffer& buffer);
// 10·log10(mean of the windows the spans cover + levelFloor), each span from its start's window to its
// end's window included; nothing when no span covers a window. Spans that are not finite, empty
// or reversed are skipped; a span beyond the audio covers nothing.
std::optional<double> meanLevel(const std::vector<double>& envelope,
                                const std::vector<std::pair<double, double>>& within);

// The user's raw label, or nothing when the tracks do not tell it clearly. Never fails.
std::optional<QString> detect(const QString& microphoneTrack, const QString& systemTrack,
                              const std::vector<MeetingDiarizationSegment>& segments);

} // namespace sorvel::meetings::MeetingOwnerSpeakerDetector

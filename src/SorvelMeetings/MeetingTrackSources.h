#pragma once

#include "SorvelWhisper/WhisperBatchTranscription.h"

#include <QString>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

// What of a call is decoded from which sound. The mix holds both sides, and with the other side
// beside it each line has the most context: it is decoded as any file is. Only where both sides
// speak at once does the mix garble, so a line said over the other side's (and the line under it)
// is decoded from the track that holds it alone, whole, and marked with its side; the mix's words
// there give way to those. What the speakers play into the microphone is never the user's voice
// (MeetingTrackActivity::ownVoice), so an echo is no overlap.
namespace sorvel::meetings::MeetingTrackSources {

using Span = std::pair<std::size_t, std::size_t>;

// A line of a side: its voice joined across pauses this short.
inline constexpr double linePauseSeconds = 0.6;
// A line is said over the other side's when both speak at once this long within it.
inline constexpr double overlapAtLeastSeconds = 0.2;
// Around a line its track is heard this much longer: a word's soft start, its fading tail.
inline constexpr double leadSeconds = 0.25;
inline constexpr double tailSeconds = 0.3;
// A word belongs to a line's track when its middle lies in the line or this close to it.
inline constexpr double wordSlackSeconds = 0.15;

// The lines of a side (per window of MeetingOwnerSpeakerDetector's 20 ms) said over the other
// side's voice: in windows, end exclusive.
std::vector<Span> saidOver(const std::vector<bool>& side, const std::vector<bool>& other);
// Samples outside the spans silenced (a short fade at each edge); inside them as they were.
void keepOnly(std::vector<float>& samples, const std::vector<Span>& spans);
// The stretches decoded of sound heard in those spans: joined across pauses a packed window keeps
// (whisper::PackedSpeech::shortestCut) and its margin kept at either side.
std::vector<Span> decoded(const std::vector<Span>& spans, std::size_t sampleCount);

// For a session's mix with both tracks beside it where the sides speak at once: the user's lines
// there from the microphone, the other side's from the system track, and the mix. Nothing for any
// other file, a call without such lines, or tracks that cannot be read: the file is decoded as it is.
std::optional<std::vector<whisper::WhisperBatchTranscription::Source>> of(const QString& audioFilePath,
                                                                          std::vector<float>& mix);

} // namespace sorvel::meetings::MeetingTrackSources

#pragma once

#include <QString>
#include <optional>
#include <vector>

// Tells a tone (a ringtone, a notification's chime) from a voice on a session's track: a tone keeps
// nearly all its energy in a few spectral peaks, a voice spreads it over harmonics and formants that
// move. Reads the file whole at every call; pure otherwise, and safe on any thread.
namespace sorvel::meetings::MeetingTrackTones {

// Seconds per analysed frame: four of the level envelope's 20 ms windows.
inline constexpr double frameSeconds = 0.08;
// Frames quieter than this are not judged.
inline constexpr double soundingAbove = -60;
// A stretch whose frames keep at least this share of their energy in their three strongest peaks
// (the median frame) is a tone. Tones and chimes of a few partials give 0.97 and more; voices stay
// under 0.85 over a turn.
inline constexpr double toneShareAtLeast = 0.92;

// One value per 20 ms window of the file (as the level envelope counts them): the share of its
// frame's energy in the frame's three strongest spectral peaks, from 0 to 1, the same for the four
// windows of a frame; negative for a frame quieter than soundingAbove. The track is mixed to one
// channel and taken down to about 16 kHz first. Nothing for a file that cannot be read to its end.
std::optional<std::vector<double>> peakShares(const QString& path);
// The median share of the sounding frames a span covers (its start's window to its end's window);
// nothing when none sounds.
std::optional<double> medianShare(const std::vector<double>& shares, double start, double end);
// Whether the sound of the span is a tone.
bool isTone(const std::vector<double>& shares, double start, double end);

} // namespace sorvel::meetings::MeetingTrackTones

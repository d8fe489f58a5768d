#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// Who sounds in each 20 ms window of a session's two tracks. Each track is judged against its
// own floor, the level it keeps under whatever else plays there (a room's fan, music under a
// line): a voice rises above it, a steady noise or the music stays near it. A stretch of a track
// that rises is a tone (a ringtone, a notification) when its sound keeps to a few spectral peaks,
// else a voice. Where only the microphone carries a voice of its own (more than what leaked from
// the speakers) it is the user's; where only the system track does, the other side's; where both do, the
// clearly louder track's (the other side's echo in the room is far quieter than on the system track, the user
// far louder on the microphone than music beside them), and neither's when they are close; a tone is nobody's
// speech. Pure, safe on any thread.
namespace sorvel::meetings::MeetingTrackActivity {

// both: both tracks carry a voice, neither clearly louder.
enum class Side : std::uint8_t { nobody, owner, other, tone, both };
// What one track holds in a window.
enum class Sound : std::uint8_t { background, voice, tone };

// Levels are mean squares over this, centred on their window: a syllable's gaps stay in it.
inline constexpr double smoothingSeconds = 0.1;
// A window's floor is the higher of two quantiles of the levels, those within floorReachSeconds
// before it and those within as much after it: under speech, its pauses; under a fan or music,
// their own quiet moments, also where they start or stop (a fan, music from another application
// or the recording's feed), so that a background's start or end is not a voice. A side shorter
// than floorSideAtLeastSeconds (at the recording's edges) is left out: it holds only what plays
// there (a ringtone from the first instant).
inline constexpr double floorReachSeconds = 10;
inline constexpr double floorQuantile = 0.05;
inline constexpr double floorSideAtLeastSeconds = 2;
// A track carries more than its background where it stands this far above its floor. A fan's
// or music's own swings stay under 8 dB over theirs; a voice over them rises 20 dB and more.
inline constexpr double voiceAboveFloor = 12;
// The windows that rise form one stretch across gaps shorter than this (the gaps between words),
// judged a tone or a voice as a whole: a tone when nearly all its frames keep their energy in a
// few spectral peaks, its toneShare at least MeetingTrackTones::toneShareAtLeast. A ringtone or a
// chime keeps 0.98 and more there; a voice's sustained vowels reach that, its other sounds not,
// and a clean synthetic voice's most tonal line stays near 0.8.
inline constexpr double stretchGapSeconds = 0.3;
inline constexpr double toneQuantile = 0.25;
// Where both tracks carry a voice, the one louder by this much holds it.
inline constexpr double louderByAtLeast = 6;
// Between two stretches of one side, a pause shorter than this is still that side's (words'
// gaps); and each side's stretch holds this much longer at either end (a word's fading tail).
inline constexpr double bridgedPause = 0.6;
inline constexpr double heldSeconds = 0.1;

// One track's sound: its envelope (MeetingOwnerSpeakerDetector::envelope) and the tone shares of
// its windows (MeetingTrackTones::peakShares; empty when they could not be read: no tones).
struct Track {
    std::vector<double> envelope;
    std::vector<double> toneShares;
};

// dB per window of the envelope, smoothed as above.
std::vector<double> levels(const std::vector<double>& envelope);
// Each window's floor among the levels.
std::vector<double> floors(const std::vector<double>& levels);
// The toneQuantile of the shares of the sounding windows in [from, to); nothing when none sounds.
std::optional<double> toneShare(const std::vector<double>& shares, std::size_t from, std::size_t to);
// What the track holds in each of count windows (silence past its end).
std::vector<Sound> sounds(const Track& track, std::size_t count);
// What the speakers play reaches the microphone again (no headset): the system track at a lag and
// a gain. Both are read where the system track carries a voice: at the leak's lag the microphone
// follows it closest, at least its leakQuantile of those windows (the user's voice over it only
// raises the rest). The lag is looked for either way: the tracks are laid side by side by their
// streams' clocks and latencies, not by their sound, and an error there puts the echo before its
// source as the files hold it. A room's echo fades after the sound that made it: the leak heard in
// a window is the loudest of the system track's recent windows, each fainter by echoFadeDb per
// window.
inline constexpr double leakLagAtMostSeconds = 0.3;
inline constexpr double leakQuantile = 0.3;
inline constexpr double echoFadeDb = 2;
inline constexpr double echoHeldSeconds = 0.3;
// The microphone carries the user's own voice where it rises this far over what the leak explains.
inline constexpr double ownAboveLeak = 6;
struct Leak {
    std::ptrdiff_t lag = 0; // windows the microphone's copy comes after the system track's
    double gain = 0;
};
// The leak, from both tracks' levels and what the system track holds; nothing without a voice there.
std::optional<Leak> leakOf(const std::vector<double>& microphoneLevels,
                           const std::vector<double>& systemLevels, const std::vector<Sound>& onSystem);
// Per window of count: the microphone carries the user's own voice, not only what leaked from the
// speakers.
std::vector<bool> ownVoice(const Track& microphone, const Track& system, std::size_t count);
// One side per window of the longer track (the shorter one silent past its end).
std::vector<Side> sides(const Track& microphone, const Track& system);

} // namespace sorvel::meetings::MeetingTrackActivity

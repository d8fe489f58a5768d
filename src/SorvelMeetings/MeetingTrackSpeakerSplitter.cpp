#include "MeetingTrackSpeakerSplitter.h"

#include "MeetingOwnerSpeakerDetector.h"
#include "MeetingTrackTones.h"

#include <QFileInfo>

namespace sorvel::meetings::MeetingTrackSpeakerSplitter {

std::optional<Relabelling> relabelled(const std::vector<MeetingDiarizationSegment>& segments,
                                      const QString& microphoneTrack, const QString& systemTrack) {
    if (segments.empty() || !QFileInfo(microphoneTrack).isFile() || !QFileInfo(systemTrack).isFile())
        return std::nullopt;
    const auto microphone = MeetingOwnerSpeakerDetector::envelope(microphoneTrack);
    if (!microphone) return std::nullopt;
    const auto system = MeetingOwnerSpeakerDetector::envelope(systemTrack);
    if (!system) return std::nullopt;
    // Unreadable tones: every span is judged by its levels alone.
    const std::vector<double> systemShares = MeetingTrackTones::peakShares(systemTrack).value_or(std::vector<double>{});
    const std::vector<double> microphoneShares =
        MeetingTrackTones::peakShares(microphoneTrack).value_or(std::vector<double>{});

    Relabelling result{{}, ownerSpeaker};
    int owners = 0;
    int others = 0;
    for (MeetingDiarizationSegment segment : segments) {
        const std::vector<std::pair<double, double>> span{{segment.start, segment.end}};
        const auto microphoneLevel = MeetingOwnerSpeakerDetector::meanLevel(*microphone, span);
        const auto systemLevel = MeetingOwnerSpeakerDetector::meanLevel(*system, span);
        if (microphoneLevel && systemLevel && MeetingTrackTones::isTone(systemShares, segment.start, segment.end)) {
            // A tone on the system track is nobody's speech: the span is the user's when the
            // microphone holds a voice beside it, and nobody's when it holds silence or the tone's echo.
            if (*microphoneLevel >= voiceOnMicrophoneAtLeast &&
                !MeetingTrackTones::isTone(microphoneShares, segment.start, segment.end)) {
                segment.speaker = ownerSpeaker;
                ++owners;
                result.segments.push_back(std::move(segment));
            }
            continue;
        }
        if (microphoneLevel && systemLevel) {
            const double difference = *microphoneLevel - *systemLevel;
            if (difference >= minimumMarginDecibels) {
                segment.speaker = ownerSpeaker;
                ++owners;
            } else if (difference <= -minimumMarginDecibels) {
                ++others;
            }
        }
        result.segments.push_back(std::move(segment));
    }
    if (owners == 0 || others == 0) return std::nullopt;
    return result;
}

} // namespace sorvel::meetings::MeetingTrackSpeakerSplitter

#include "MeetingTrackSpeakerSplitter.h"

#include "MeetingOwnerSpeakerDetector.h"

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

    Relabelling result{segments, ownerSpeaker};
    int owners = 0;
    int others = 0;
    for (auto& segment : result.segments) {
        const std::vector<std::pair<double, double>> span{{segment.start, segment.end}};
        const auto microphoneLevel = MeetingOwnerSpeakerDetector::meanLevel(*microphone, span);
        const auto systemLevel = MeetingOwnerSpeakerDetector::meanLevel(*system, span);
        if (!microphoneLevel || !systemLevel) continue;
        const double difference = *microphoneLevel - *systemLevel;
        if (difference >= minimumMarginDecibels) {
            segment.speaker = ownerSpeaker;
            ++owners;
        } else if (difference <= -minimumMarginDecibels) {
            ++others;
        }
    }
    if (owners == 0 || others == 0) return std::nullopt;
    return result;
}

} // namespace sorvel::meetings::MeetingTrackSpeakerSplitter

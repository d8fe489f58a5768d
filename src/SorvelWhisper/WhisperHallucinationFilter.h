#pragma once

#include "WhisperDroppedSegment.h"
#include "WhisperFilteredTranscript.h"

#include <QStringList>
#include <optional>
#include <vector>

namespace sorvel::whisper {

// Removes what the local model invented: credits and calls to subscribe, repeated sentences,
// repetitive gibberish, doubtful text and text over silence. Stateless.
class WhisperHallucinationFilter {
public:
    struct EnergyProfile {
        std::vector<float> values; // RMS per frame
        double frameDuration = 0.1;
        double threshold = 0;

        friend bool operator==(const EnergyProfile&, const EnergyProfile&) = default;
    };

    static constexpr double minimumVoicedDuration = 0.3;
    // A segment's voice is looked for this far beyond its times: Whisper places a line's last
    // words and short answers ("Perfect.", "Right.") up to 0.6 s off their sound, most often
    // into the pause after it.
    static constexpr double voiceSlack = 0.6;
    // Whisper's own rule: a decode this unsure where its no-speech token is likely is no speech.
    // large-v3-turbo gives that token 1e-10 on music, silence and speech alike; there the model's
    // own tags say it: an unsure text whose nearest neighbours, within tagsBeside, are its tags of
    // what it heard ("[Music]"), on each side it has any. Over music nobody spoke over, turbo
    // wrote «I love you.» at -1.6 between «*music*» 0.5 s before and 1.3 s after.
    static constexpr double lowLogProbability = -1.0;
    static constexpr double highNoSpeechProbability = 0.6;
    static constexpr double tagsBeside = 2.0;
    // Whisper's own check of a decode: its text compresses further than this when the model
    // looped. Every segment carries its decode's ratio.
    static constexpr double maximumCompressionRatio = 2.4;
    static constexpr double segmentCompressionThreshold = 2.2;
    static constexpr int namedFillerTailLimit = 3;
    static const QStringList& exactFillers();
    static const QStringList& namedFillers();

    static WhisperFilteredTranscript filter(const TranscriptionResult& result,
                                            const std::optional<QString>& audioFilePath);
    static WhisperFilteredTranscript filter(const TranscriptionResult& result,
                                            const std::optional<EnergyProfile>& energies);
    static std::optional<EnergyProfile> energyProfile(const QString& audioFilePath);
    static EnergyProfile energyProfile(const std::vector<float>& samples);
    static bool hasVoice(double start, double end, const EnergyProfile& energies);
    static std::optional<WhisperDroppedSegment::Reason> fillerReason(const QString& normalizedText);
    // Whether the text is only the model's own tags of what it heard ("[Music]", "(applause)",
    // "♪"), which nobody said.
    static bool isNonSpeechTag(const QString& text);
    // The text without such tags.
    static QString withoutTags(const QString& text);
    static QString normalize(const QString& text);

    WhisperHallucinationFilter() = delete;
};

} // namespace sorvel::whisper

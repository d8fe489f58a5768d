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
    // large-v3-turbo gives that token 1e-10 on music, silence and speech alike; there the model
    // says it otherwise. An unsure text goes whose nearest neighbours, within tagsBeside, are its
    // tags of what it heard ("[Music]"), on each side it has any: over music nobody spoke over,
    // turbo wrote «I love you.» at -1.6 between «*music*» 0.5 s before and 1.3 s after. And one
    // whose words' times fit no voice, as openai-whisper judges a segment's words (its
    // is_segment_anomaly, less the word probabilities the engine does not give): each word under
    // shortestWord counts its shortfall times 15, each over longestWord its excess, and the
    // segment is astray at anomalyScore or at its count of words. Over keys typed, turbo wrote
    // «I'm going to go to the next one.» at -1.9, seven of its eight words in no time at all.
    static constexpr double lowLogProbability = -1.0;
    static constexpr double highNoSpeechProbability = 0.6;
    static constexpr double tagsBeside = 2.0;
    static constexpr double shortestWord = 0.133;
    static constexpr double longestWord = 2.0;
    static constexpr double anomalyScore = 3.0;
    // Whether a segment's words' times fit no voice, as above; false without words.
    static bool wordsAstray(const TranscriptionSegment& segment);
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

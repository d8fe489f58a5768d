#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace sorvel::test {

// A real model from the Hugging Face hub, converted into the engine's layout by
// tools/real-models/fetch.py (make test runs scripts/real-models first), in the folder
// SORVEL_TEST_MODELS names, else the cache the build was configured with. Throws
// std::runtime_error naming the model and how to get it when it is not there, so a test that
// needs it fails instead of skipping.
QString realModel(const QString& name);

// The real voices of the meeting: the owner on the microphone, the other side on the system sound.
inline const QString ownerVoice = QStringLiteral("voice-en_US-ljspeech-medium");
inline const QString otherVoice = QStringLiteral("voice-en_US-john-medium");
// A third voice, for what another application plays (scripts/real-models bench fetches it).
inline const QString thirdVoice = QStringLiteral("voice-en_GB-cori-high");

// Mono float samples.
struct Samples {
    std::vector<float> values;
    int rate = 0;
    [[nodiscard]] double seconds() const { return rate ? double(values.size()) / rate : 0; }
};

// What a real voice (a folder realModel gives) says for the text, cut to its speech: the
// voice's own lead-in and tail of silence are gone, so the first sample is the speech's start.
Samples speak(const QString& voiceFolder, const QString& text);
// The first channel of a sound file libsndfile reads (WAV).
Samples readWav(const QString& path);
// A 16-bit PCM WAV file (libsndfile), at the samples' rate or resampled by sox to another.
void writeWav(const Samples& samples, const QString& path, int rate = 0);
// sox in its repeatable mode: its noise and its dither are the same at every run.
void sox(const QStringList& arguments);
// A folder below the temporary one named after the name and the digest of what it holds, filled
// by make (which gives its layout) the first time on this machine while parallel test processes
// wait; the layout is read back into document.
QString madeOnce(const QString& name, const QByteArray& digest, const std::function<QJsonObject(const QString& folder)>& make,
                 QJsonObject& document);

// A meeting of two people on two tracks, spoken by the real voices at test time (made once per
// machine below the temporary folder, shared by parallel test processes): turns with pauses, one
// overlap, short answers, a phrase said twice on purpose, a 20-second silence, a stretch of music
// on the system sound and one of fan noise on the microphone. The words and times are exact.
struct RealMeeting {
    enum class Side { owner, other };
    struct Turn {
        Side side;
        QString text;
        double start = 0;
        double end = 0;
        // The turn spoken alone, 16 kHz mono WAV.
        QString alone;
        // Who says it, where a side holds more than one voice.
        QString voice;
    };
    // Where nobody speaks: the silence, the music, the noise.
    struct Stretch {
        QString kind;
        double start = 0;
        double end = 0;
    };
    QString microphone;  // 48 kHz mono 16-bit WAV, the owner
    QString system;      // 48 kHz mono 16-bit WAV, the other side
    QString mixed;       // both, 16 kHz mono 16-bit WAV
    double seconds = 0;
    std::vector<Turn> turns;
    std::vector<Stretch> stretches;

    static const RealMeeting& get();
    // A meeting made into that folder, as its document (seconds, turns, stretches) describes it.
    static RealMeeting in(const QString& folder, const QJsonObject& document);
    [[nodiscard]] QString words() const;
    [[nodiscard]] const Stretch& stretch(const QString& kind) const;
};

// One real voice (the other side's) saying 17 lines over and over for about that many seconds,
// 1.5 s of silence between two lines, as a person's file to import: made once per machine below
// the temporary folder.
struct OneVoiceTalk {
    struct Line {
        QString text;
        double start = 0;
        double end = 0;
    };
    QString path; // 16 kHz mono 16-bit WAV
    double seconds = 0;
    std::vector<Line> lines;

    static const OneVoiceTalk& get(int seconds);

    // A record's turns ("m:ss" and text, as the library keeps them) judged against the lines: each
    // line opens a turn within a second of its start and no turn starts inside a line. Says what
    // it found on the way; gives each fault found, none when the turns are the lines.
    [[nodiscard]] QStringList faultsOfTurns(const std::vector<std::pair<QString, QString>>& turns) const;
};

// Lower-case words without punctuation, numbers spelt as Whisper may write them left alone; a
// thousands' comma does not split a number ("2,450" is "2450") and "%" is the word "percent".
QStringList normalisedWords(const QString& text);
// The least edits from the reference's words to the hypothesis's, and which words they keep.
struct Alignment {
    // For each reference word, the hypothesis word found equal to it there, or -1.
    std::vector<int> matched;
    int substitutions = 0;
    int deletions = 0;
    int insertions = 0;
    [[nodiscard]] int errors() const { return substitutions + deletions + insertions; }
};
Alignment align(const QStringList& reference, const QStringList& hypothesis);
// Word error rate: (substitutions + deletions + insertions) / reference words.
double wordErrorRate(const QString& reference, const QString& hypothesis);
// The same over characters of the normalised words joined by spaces.
double characterErrorRate(const QString& reference, const QString& hypothesis);

// Words around the cuts between a file's windows: lost, said and written by the windows heard
// alone, missing from the record; doubled, a record word no said word accounts for beside the
// same word. A word is around a cut within `near` seconds of it; each entry names the word and
// its time.
struct WordsAroundCuts {
    struct Timed {
        QStringList words;
        std::vector<double> times;
        void add(const QString& text, double time);
    };
    QStringList lost;
    QStringList doubled;
    int recordErrors = 0;
    int aloneErrors = 0;

    static WordsAroundCuts of(const Timed& said, const QStringList& alone, const Timed& record,
                              const std::vector<double>& cuts, double near = 2.0);
};

// A transcript of the meeting judged against what was said in it.
struct MeetingScore {
    // A line of the record: the side it was given to (the tracks told the user from the others),
    // else its voice's label, whose side is then the one most of its words' time falls in outside
    // overlapped turns; and its text.
    struct Line {
        std::optional<RealMeeting::Side> side;
        QString voice;
        QString text;
    };
    // A word of the engine's result with its times on the recording.
    struct TimedWord {
        QString text;
        double start = 0;
        double end = 0;
    };

    double wordError = 0;
    double characterError = 0;
    // The record's words, each timed by the result's word it came from.
    int judgedWords = 0;
    // Of the words' time within some turn, the share given to a speaker of that turn.
    double rightSpeakerShare = 0;
    // The record's words inside each stretch where nobody speaks, by its kind.
    std::map<QString, QStringList> wordsInQuiet;
    // Per turn: its first word's time less the turn's start, where the result has that word.
    std::vector<std::optional<double>> firstWordDelays;
    // Words of the reference the result holds and the record lost.
    QStringList droppedReferenceWords;
    // Per turn, where the record holds some of its words: whether most of them went to its side.
    // The words' time alone cannot show a line given whole to the other voice where both spoke.
    std::vector<std::optional<bool>> turnsOnTheirSide;
    // The reference's words the record holds under the other side, wherever the words were timed:
    // the words' time above judges only what lies inside some turn.
    QStringList wordsOffTheirSide;

    static MeetingScore of(const RealMeeting& meeting, const std::vector<Line>& record,
                           const std::vector<TimedWord>& result);
};

} // namespace sorvel::test

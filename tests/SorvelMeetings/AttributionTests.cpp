#include "SessionTracks.h"
#include "SpanPrinting.h"
#include "SorvelMeetings/MeetingDiarizationSegmentPruner.h"
#include "SorvelMeetings/MeetingDiarizationTranscriptBuilder.h"
#include "SorvelMeetings/MeetingOwnerSpeakerDetector.h"
#include "SorvelMeetings/MeetingTrackSpeakerSplitter.h"
#include "SorvelWhisper/TranscriptionResult.h"
#include "support/BuildTree.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

using namespace sorvel::meetings;
using sorvel::test::Burst;
using sorvel::whisper::TranscriptionResult;
using sorvel::whisper::TranscriptionSegment;
using sorvel::whisper::TranscriptionWord;

TranscriptionSegment segment(qint64 id, double start, double end, const char* text,
                             std::vector<TranscriptionWord> words = {}) {
    TranscriptionSegment made;
    made.id = id;
    made.startTime = start;
    made.endTime = end;
    made.text = QString::fromUtf8(text);
    made.words = std::move(words);
    made.noSpeechProbability = 0.01;
    return made;
}

// A short call as recognition hands it over: words with leading spaces and times, one segment
// whose words miss its dash (so it is attributed whole), one blank segment, a word that falls
// between two speakers' spans.
TranscriptionResult recognisedCall() {
    TranscriptionResult result;
    result.languageCode = QStringLiteral("ru");
    result.segments = {
        segment(
            0, 0.5, 4.3, " Добрый день, коллеги. Начнём?",
            {{" Добрый", 0.5, 0.9}, {" день,", 0.9, 1.4}, {" коллеги.", 1.4, 2.2}, {" Начнём?", 4.12, 4.3}}),
        segment(1, 4.5, 8.5, " Да, давайте. У меня два вопроса.",
                {{" Да,", 4.5, 4.9},
                 {" давайте.", 4.9, 5.6},
                 {" У", 6.0, 6.2},
                 {" меня", 6.2, 6.6},
                 {" два", 6.6, 7.0},
                 {" вопроса.", 7.0, 8.4}}),
        segment(2, 8.6, 8.9, "  ", {}),
        segment(3, 9.0, 12.0, " Первый — про сроки.",
                {{" Первый", 9.0, 9.6}, {" про", 9.8, 10.2}, {" сроки.", 10.2, 11.5}}),
        segment(4, 12.5, 16.0, " Сроки сдвигаются на неделю.",
                {{" Сроки", 12.5, 13.0},
                 {" сдвигаются", 13.0, 14.2},
                 {" на", 14.2, 14.5},
                 {" неделю.", 14.5, 15.8}}),
        segment(5, 16.5, 17.0, " Угу.", {{" Угу.", 16.5, 17.0}}),
    };
    for (const auto& part : result.segments)
        result.text += part.text;
    result.emptySpans = {{8.5, 9.0}};
    return result;
}

// What the separation engine found: the user, the other side, and a murmur of the other side's
// that it took for a third voice.
const std::vector<MeetingDiarizationSegment> separated = {
    {"speaker_0", 0.4, 4.1},   {"speaker_1", 4.4, 8.6},   {"speaker_0", 9.0, 12.1},
    {"speaker_1", 12.4, 16.1}, {"speaker_2", 16.4, 17.1},
};

// Voices as broad noises: a sine would be a tone, which is nobody's speech.
const std::vector<Burst> userSpeech = {{0.5, 4.0, 0.3, 0}, {9.0, 12.0, 0.3, 0}};
std::vector<Burst> otherSide(double amplitude) {
    return {{4.5, 8.5, amplitude, 0}, {12.5, 16.0, amplitude, 0}, {16.5, 17.0, amplitude, 0}};
}

QString render(const MeetingDiarizedTranscriptImport& result) {
    QStringList lines{result.transcript, QStringLiteral("--- speakers")};
    for (const auto& speaker : result.speakers.value())
        lines << speaker.id + QStringLiteral(" | ") + speaker.name + QStringLiteral(" | ") +
                     speaker.initials.value_or(QStringLiteral("<none>"));
    lines << QStringLiteral("--- segments");
    for (const auto& segment : result.segments)
        lines << QStringLiteral("%1-%2 | %3 | %4")
                     .arg(segment.start)
                     .arg(segment.end)
                     .arg(segment.speakerID.value_or(QStringLiteral("<none>")), segment.text);
    const auto& s = result.stats;
    lines << QStringLiteral("--- stats")
          << QStringLiteral(
                 "byOverlap %1, byContext %2, byNearestSegment %3, unresolved %4, smoothedFlickers %5, "
                 "prunedSpeakers %6, turns %7")
                 .arg(s.byOverlap)
                 .arg(s.byContext)
                 .arg(s.byNearestSegment)
                 .arg(s.unresolved)
                 .arg(s.smoothedFlickers)
                 .arg(s.prunedSpeakers)
                 .arg(s.turns);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString golden() {
    QFile file(sorvel::test::sourceDirectory() + QStringLiteral("/tests/fixtures/meetings/attribution.txt"));
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("<no golden file>");
    return QString::fromUtf8(file.readAll());
}

class AttributionTest : public sorvel::test::HomeTest {
protected:
    QString microphone = QDir(home.path()).filePath(QStringLiteral("microphone.caf"));
    QString system = QDir(home.path()).filePath(QStringLiteral("system.m4a"));

    // The steps as processing runs them: pruning inside separation, then the track split, or the
    // detector when the split gives nothing, then the builder.
    MeetingDiarizedTranscriptImport attribute(bool expectSplit) {
        const MeetingTranscriptImportDTO transcript(recognisedCall());
        const auto pruned = MeetingDiarizationSegmentPruner::prune(separated);
        EXPECT_EQ(pruned.rawSpeakerCount, 3);
        EXPECT_EQ(pruned.keptSpeakerCount, 2);
        auto spans = pruned.segments;
        std::optional<QString> owner;
        if (auto split = MeetingTrackSpeakerSplitter::relabelled(spans, microphone, system)) {
            spans = split->segments;
            owner = split->ownerSpeaker;
        } else {
            owner = MeetingOwnerSpeakerDetector::detect(microphone, system, spans);
        }
        EXPECT_EQ(owner, expectSplit ? QStringLiteral("owner-track") : QStringLiteral("speaker_0"));
        return MeetingDiarizationTranscriptBuilder::build(transcript, spans, owner);
    }
};

TEST_F(AttributionTest, ARecordedCallBecomesSpeakerTurnsThroughTheTrackSplit) {
    sorvel::test::writeMicrophoneTrack(microphone, 18, userSpeech);
    sorvel::test::writeSystemTrack(system, 18, otherSide(0.25));
    EXPECT_EQ(render(attribute(true)), golden());
}

// A speakerphone call: the other side is as loud in the room as on the system track, so neither
// track is clearly louder over her lines, which keep the engine's labels; the microphone alone
// still tells the user's, and the turns are those of a call on headphones.
TEST_F(AttributionTest, ASpeakerphoneCallKeepsTheEnginesLabelsWhereNeitherTrackIsClearlyLouder) {
    auto microphoneSound = userSpeech;
    for (const auto& burst : otherSide(0.1))
        microphoneSound.push_back(burst);
    sorvel::test::writeMicrophoneTrack(microphone, 18, microphoneSound);
    sorvel::test::writeSystemTrack(system, 18, otherSide(0.08));
    EXPECT_EQ(render(attribute(true)), golden());
}

// A meeting in the room with the call's application silent: the system track never sounds, so
// the split declines; the detector finds the user, 9.5 dB louder on the microphone than the others.
TEST_F(AttributionTest, WhenTheSplitDeclinesTheDetectorNamesTheUser) {
    auto microphoneSound = userSpeech;
    for (const auto& burst : otherSide(0.1))
        microphoneSound.push_back(burst);
    sorvel::test::writeMicrophoneTrack(microphone, 18, microphoneSound);
    sorvel::test::writeSystemTrack(system, 18, {});
    EXPECT_EQ(render(attribute(false)), golden());
}

} // namespace

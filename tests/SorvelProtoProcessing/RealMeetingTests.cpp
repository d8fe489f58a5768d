// A meeting spoken by real voices on two tracks, processed end to end by the hub's whisper-tiny
// in the real worker: the record's words are checked against what was said and against what the
// same model writes for each turn heard alone, in the same run.
#include "RealMeetingProcessing.h"
#include "SpokenCorpus.h"
#include "support/TestHome.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <iostream>
#include <map>

namespace sorvel::test {
namespace {

class RealMeetingTest : public HomeTest {
protected:
    const QString model = realModel(QStringLiteral("whisper-tiny-int8"));
    RealMeetingProcessing processing{model};
};

TEST_F(RealMeetingTest, TheRecordHoldsWhatWasSaidInTheRightVoicesAndNothingInTheQuiet) {
    const RealMeeting& meeting = RealMeeting::get();
    const RealMeetingProcessing::Outcome outcome = processing.recorded();
    const QList<proto::Turn>& turns = outcome.turns;
    ASSERT_FALSE(turns.isEmpty()) << processing.journal().join('\n').toStdString();
    for (const proto::Turn& turn : turns)
        std::cout << turn.time.toStdString() << " " << turn.voice.name.toStdString() << ": " << turn.text.toStdString() << "\n";
    const MeetingScore score = RealMeetingProcessing::score(outcome);

    // The record's words against the model's own on each turn heard alone: the pipeline may lose
    // a tenth to it, and two words for the overlap, which a turn alone does not have.
    const double own = wordErrorRate(meeting.words(), RealMeetingProcessing::alone(model).join(QLatin1Char(' ')));
    const double words = double(normalisedWords(meeting.words()).size());
    std::cout << "word error: the record " << score.wordError << ", each turn alone " << own << "\n";
    EXPECT_LE(score.wordError, 1.1 * own + 2 / words);

    // Nothing the model wrote of what was said is dropped: the short answers and the phrase said
    // twice stay.
    EXPECT_EQ(score.droppedReferenceWords, QStringList());

    // The words' time goes to whoever was talking.
    std::cout << "words' time with the right speaker: " << score.rightSpeakerShare << "\n";
    EXPECT_GE(score.rightSpeakerShare, 0.95);

    // Nothing is written where nobody speaks, and no line starts there.
    for (const auto& [kind, found] : score.wordsInQuiet) ADD_FAILURE() << kind.toStdString() << ": " << found.join(' ').toStdString();
    for (const RealMeeting::Stretch& stretch : meeting.stretches)
        for (const proto::Turn& turn : turns) {
            const int second = turn.time.section(':', 0, 0).toInt() * 60 + turn.time.section(':', 1, 1).toInt();
            EXPECT_FALSE(second > stretch.start + 1 && second < stretch.end - 1)
                << stretch.kind.toStdString() << ": " << turn.time.toStdString() << " " << turn.text.toStdString();
        }

    // Each turn's first word, where the model wrote it, is heard where the turn starts.
    for (std::size_t t = 0; t < meeting.turns.size(); ++t)
        if (const std::optional<double> delay = score.firstWordDelays[t]) {
            EXPECT_LT(std::abs(*delay), 0.4) << "turn " << t << ": " << meeting.turns[t].text.toStdString();
        }
}

// A person's long file of one voice, imported: its lines, 1.5 s apart, are the record's turns,
// not one paragraph of minutes.
TEST_F(RealMeetingTest, ALongTalkOfOneVoiceIsCutIntoItsLinesAtItsPauses) {
    const OneVoiceTalk& talk = OneVoiceTalk::get(4 * 60);
    const RealMeetingProcessing::Outcome outcome = processing.imported(talk.path, talk.seconds, QStringLiteral("Доклад.wav"));
    const QList<proto::Turn>& turns = outcome.turns;
    ASSERT_FALSE(turns.isEmpty()) << processing.journal().join('\n').toStdString();
    std::vector<std::pair<QString, QString>> listed;
    for (const proto::Turn& turn : turns) listed.emplace_back(turn.time, turn.voice.name + QStringLiteral(": ") + turn.text);
    for (const QString& fault : talk.faultsOfTurns(listed)) ADD_FAILURE() << fault.toStdString();
}

// Fault mended: a line said over the other side's was cut word by word between the two in the mix,
// its words lost, and the last word of hers went to the user. Lines said over each other are
// decoded from their own tracks and the rest from the mix: every line of the corpus's overlaps said over
// another, the interruptions and the lines under them, is found on its side with no more than a word lost.
// Each side's words are aligned with that side's lines alone, since an interruption is listed after the line
// it interrupted began.
TEST_F(RealMeetingTest, LinesSaidOverEachOtherStayWholeWithTheirSides) {
    const Situation& situation = corpusSituation(QStringLiteral("overlaps"));
    const RealMeeting& meeting = situation.meeting;
    const RealMeetingProcessing::Outcome outcome = processing.recorded(meeting);
    for (const proto::Turn& turn : outcome.turns)
        std::cout << turn.time.toStdString() << " " << turn.voice.name.toStdString() << ": "
                  << turn.text.toStdString() << "\n";
    for (const whisper::WhisperDroppedSegment& dropped : outcome.dropped)
        std::cout << "dropped at " << dropped.start << "–" << dropped.end << ": "
                  << dropped.text.toStdString() << "\n";
    int errors = 0;
    int inserted = 0;
    int said = 0;
    for (const RealMeeting::Side side : {RealMeeting::Side::owner, RealMeeting::Side::other}) {
        QStringList written;
        for (const proto::Turn& turn : outcome.turns)
            if ((turn.voice.id == proto::Voice::meID) == (side == RealMeeting::Side::owner))
                written.append(normalisedWords(turn.text));
        QStringList reference;
        std::vector<std::size_t> lineOf;
        for (std::size_t t = 0; t < meeting.turns.size(); ++t)
            if (meeting.turns[t].side == side)
                for (const QString& word : normalisedWords(meeting.turns[t].text)) {
                    reference.append(word);
                    lineOf.push_back(t);
                }
        const Alignment alignment = align(reference, written);
        errors += alignment.errors();
        inserted += alignment.insertions;
        said += int(reference.size());
        std::map<std::size_t, std::pair<int, int>> found; // line: words found, words said
        for (std::size_t r = 0; r < lineOf.size(); ++r) {
            ++found[lineOf[r]].second;
            if (alignment.matched[r] >= 0) ++found[lineOf[r]].first;
        }
        for (const auto& [line, counted] : found) {
            const RealMeeting::Turn& turn = meeting.turns[line];
            const bool overlapped =
                std::any_of(meeting.turns.begin(), meeting.turns.end(), [&](const RealMeeting::Turn& other) {
                    return other.side != turn.side && other.start < turn.end && turn.start < other.end;
                });
            std::cout << "«" << turn.text.toStdString() << "»" << (overlapped ? ", said over another" : "")
                      << ": " << counted.first << " of " << counted.second << " on its side\n";
            if (overlapped) {
                EXPECT_GE(counted.first, counted.second - 1) << turn.text.toStdString();
            }
        }
    }
    const MeetingScore score = RealMeetingProcessing::score(outcome, meeting);
    const double own =
        wordErrorRate(meeting.words(),
                      RealMeetingProcessing::alone(model, meeting, situation.spoken).join(QLatin1Char(' ')));
    std::cout << "word error: each side's " << double(errors) / said << ", the record in order of time "
              << score.wordError << ", each line alone " << own << "; right speaker "
              << score.rightSpeakerShare << "; words written that nobody said: " << inserted << "\n";
    EXPECT_GE(score.rightSpeakerShare, 0.97);
    // Where a line comes from its track the mix's words give way: none is written twice.
    EXPECT_LE(inserted, 2);
    // In order of time too: the user's answer written before the question it answers, in one
    // segment with the line the question was said over, cost its nine words twice (0.178 against
    // 0.010 each line alone); five words' errors are the margin.
    EXPECT_LE(score.wordError, own + 0.05);
}

} // namespace
} // namespace sorvel::test

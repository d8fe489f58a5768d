// A meeting spoken by real voices on two tracks, processed end to end by the hub's whisper-tiny
// in the real worker: the record's words are checked against what was said and against what the
// same model writes for each turn heard alone, in the same run.
#include "RealMeetingProcessing.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <iostream>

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
        if (const std::optional<double> delay = score.firstWordDelays[t])
            EXPECT_LT(std::abs(*delay), 0.4) << "turn " << t << ": " << meeting.turns[t].text.toStdString();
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

} // namespace
} // namespace sorvel::test

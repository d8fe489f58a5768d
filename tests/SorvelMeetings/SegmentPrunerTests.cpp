#include "SorvelMeetings/MeetingDiarizationSegmentPruner.h"
#include "SpanPrinting.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

using namespace sorvel::meetings;
using Span = MeetingDiarizationSegment;
namespace Pruner = MeetingDiarizationSegmentPruner;

struct PruneCase {
    const char* name;
    std::vector<Span> input;
    double minimumShare;
    std::vector<Span> expected;
    int raw;
    int kept;
};

void expectPruning(const std::vector<PruneCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto outcome = Pruner::prune(c.input, c.minimumShare, Pruner::minimumSpeechSeconds);
        EXPECT_EQ(outcome.segments, c.expected);
        EXPECT_EQ(outcome.rawSpeakerCount, c.raw);
        EXPECT_EQ(outcome.keptSpeakerCount, c.kept);
    }
}

// A talks 40 minutes, B 19, C 40 s in 2 s spans after B; one C span may be longer.
std::vector<Span> hourWithAMinorSpeaker(double longestC) {
    std::vector<Span> spans = {{"A", 0, 2400}, {"B", 2400, 3540}};
    for (int k = 0; k < 20; ++k)
        spans.emplace_back("C", 3541 + 3.0 * k, 3541 + 3.0 * k + (k == 5 ? longestC : 2));
    return spans;
}

TEST(SegmentPruner, NothingDroppedLeavesTheSpansAsTheyCame) {
    const std::vector<Span> overlapping = {{"B", 5, 9}, {"A", 0, 6}, {"A", 2, 4}, {"A", 4, 8}};
    expectPruning({
        {"no spans", {}, 0.05, {}, 0, 0},
        {"one speaker",
         {{"A", 3, 4}, {"A", 0, 2}, {"A", 1, 3}},
         0.05,
         {{"A", 3, 4}, {"A", 0, 2}, {"A", 1, 3}},
         1,
         1},
        {"every speaker kept: unsorted and unjoined", overlapping, 0.05, overlapping, 2, 2},
        {"a share of 0 keeps everyone", hourWithAMinorSpeaker(2), 0, hourWithAMinorSpeaker(2), 3, 3},
        {"a sustained stretch keeps C", hourWithAMinorSpeaker(3.5), 0.05, hourWithAMinorSpeaker(3.5), 3, 3},
    });
}

TEST(SegmentPruner, MinorSpeakersGoToTheNearestKeptSpeaker) {
    std::vector<Span> relabelled = {{"A", 0, 2400}, {"B", 2400, 3540}};
    for (int k = 0; k < 20; ++k)
        relabelled.emplace_back("B", 3541 + 3.0 * k, 3543 + 3.0 * k);

    std::vector<Span> twentyFive;
    for (int i = 0; i < 25; ++i)
        twentyFive.emplace_back(QStringLiteral("s%1").arg(25 - i, 2, 10, QLatin1Char('0')), 4.0 * i,
                                4.0 * i + 4);

    expectPruning({
        {"C's 40 s of 2 s spans", hourWithAMinorSpeaker(2), 0.05, relabelled, 3, 2},
        {"nobody passes: the first label alone stays, its spans joined",
         twentyFive,
         0.05,
         {{"s01", 0, 100}},
         25,
         1},
        {"an equal distance goes to more speech",
         {{"A", 0, 9}, {"D", 10, 11}, {"B", 12, 20}},
         0.1,
         {{"A", 0, 9}, {"A", 10, 11}, {"B", 12, 20}},
         3,
         2},
        {"an equal distance and equal speech goes to the first label",
         {{"B", 12, 20}, {"D", 10, 11}, {"A", 1, 9}},
         0.1,
         {{"A", 1, 9}, {"A", 10, 11}, {"B", 12, 20}},
         3,
         2},
        {"no distance limit",
         {{"A", 0, 100}, {"D", 5000, 5001}},
         0.05,
         {{"A", 0, 100}, {"A", 5000, 5001}},
         2,
         1},
    });
}

TEST(SegmentPruner, AfterADropOneSpeakersTouchingAndOverlappingSpansJoin) {
    expectPruning({
        {"overlapping spans of one speaker join",
         {{"A", 0, 60}, {"A", 50, 100}, {"B", 200, 300}, {"D", 150, 151}},
         0.05,
         {{"A", 0, 100}, {"B", 150, 151}, {"B", 200, 300}},
         3,
         2},
        {"a dropped span touching its new speaker's span joins it",
         {{"A", 0, 100}, {"D", 100, 101}, {"B", 300, 400}},
         0.05,
         {{"A", 0, 101}, {"B", 300, 400}},
         3,
         2},
        {"different speakers' overlapping spans stay apart",
         {{"A", 0, 100}, {"B", 90, 200}, {"D", 500, 501}},
         0.05,
         {{"A", 0, 100}, {"B", 90, 200}, {"B", 500, 501}},
         3,
         2},
        {"zero-length spans are kept",
         {{"A", 0, 100}, {"D", 300, 300}, {"B", 150, 250}},
         0.05,
         {{"A", 0, 100}, {"B", 150, 250}, {"B", 300, 300}},
         3,
         2},
    });
}

TEST(SegmentPruner, SpansWithoutAUsableLengthCountAsNoSpeechButTheirSpeakersCount) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto outcome = Pruner::prune({{"A", 0, 100}, {"N", nan, 5}, {"R", 50, 40}}, 0.05, 90);
    EXPECT_EQ(outcome.rawSpeakerCount, 3);
    EXPECT_EQ(outcome.keptSpeakerCount, 1);
    for (const auto& span : outcome.segments)
        EXPECT_EQ(span.speaker, QStringLiteral("A"));

    // Speech of a reversed span is zero, so a speaker with only such spans never keeps itself.
    const auto reversed = Pruner::prune({{"A", 0, 10}, {"R", 500, 100}}, 0.05, 90);
    EXPECT_EQ(reversed.keptSpeakerCount, 1);
    EXPECT_EQ(reversed.segments, (std::vector<Span>{{"A", 0, 10}, {"A", 500, 100}}));
}

} // namespace

/*
 * Checks speaker joining and averaging on made-up two-dimensional voices, so the expected results
 * follow from plain angles. One test sends spans and their vectors through the merge and compares
 * whole span lists. The other calls the centroid step directly, with a lookup for the weighting
 * and a counting callback for the amount of work.
 */
#include "SorvelWhisper/SpeakerCentroids.h"

#include <gtest/gtest.h>
#include <cmath>
#include <map>

namespace sorvel::test {
namespace {

using whisper::SpeakerDiarizerSegment;
namespace SpeakerCentroids = whisper::SpeakerCentroids;

// A voice as a direction in the plane, at that many degrees.
std::vector<float> at(double degrees) {
    const double radians = degrees * M_PI / 180;
    // The vector has unit length, so only the angle sets two voices apart. Braces refuse narrowing
    // from double, hence the casts.
    return {float(std::cos(radians)), float(std::sin(radians))};
}

// Each span's vector, keyed by its start.
SpeakerCentroids::Embed voices(std::map<double, std::vector<float>> byStart) {
    // The lookup is by exact double, so a piece must begin precisely at its span's start to be
    // found; its end is ignored.
    return [byStart = std::move(byStart)](double start, double) -> std::optional<std::vector<float>> {
        const auto found = byStart.find(start);
        if (found == byStart.end()) return std::nullopt;
        return found->second;
    };
}

// cos 60° = 0.5: 60° apart is a distance of 0.5, the threshold the cases use.
TEST(SpeakerCentroids, SpeakersJoinWhileTheirMeanVoicesLieWithinTheThreshold) {
    struct Case {
        const char* name;
        std::vector<SpeakerDiarizerSegment> segments;
        std::map<double, std::vector<float>> vectors;
        std::vector<SpeakerDiarizerSegment> expected;
    };
    // In the third case 10° and 68° are 58° apart (distance 0.47), but the first pair's mean is
    // 5°, and 63° gives 0.55. Renumbering follows the old numbers, not first appearance: 1 and 2
    // become 1, while 0 stays. The 0.2 s span has a matching vector, yet its speaker must not
    // join.
    const Case cases[] = {
        {"one voice split in two is joined",
         {{0, 2, 0}, {3, 5, 1}, {6, 8, 0}},
         {{0, at(0)}, {3, at(20)}, {6, at(5)}},
         {{0, 2, 0}, {3, 5, 0}, {6, 8, 0}}},
        {"two voices 90 degrees apart stay two",
         {{0, 2, 0}, {3, 5, 1}},
         {{0, at(0)}, {3, at(90)}},
         {{0, 2, 0}, {3, 5, 1}}},
        {"just past the threshold stays two",
         {{0, 2, 0}, {3, 5, 1}},
         {{0, at(0)}, {3, at(61)}},
         {{0, 2, 0}, {3, 5, 1}}},
        {"the closest pair joins first; the third, near one of them, stands too far from their mean",
         {{0, 2, 0}, {3, 5, 1}, {6, 8, 2}},
         {{0, at(0)}, {3, at(10)}, {6, at(68)}},
         {{0, 2, 0}, {3, 5, 0}, {6, 8, 1}}},
        {"joined speakers are numbered again from 0",
         {{0, 2, 2}, {3, 5, 0}, {6, 8, 1}},
         {{0, at(0)}, {3, at(90)}, {6, at(3)}},
         {{0, 2, 1}, {3, 5, 0}, {6, 8, 1}}},
        {"a speaker with nothing to embed stays as it is",
         {{0, 2, 0}, {3, 3.2, 1}, {6, 8, 2}},
         {{0, at(0)}, {3, at(0)}, {6, at(90)}},
         {{0, 2, 0}, {3, 3.2, 1}, {6, 8, 2}}},
        {"a joined speaker's spans under the shortest gap apart become one",
         {{0, 2, 0}, {2.3, 4, 1}, {6, 8, 1}},
         {{0, at(0)}, {2.3, at(10)}, {6, at(10)}},
         {{0, 4, 0}, {6, 8, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SpeakerCentroids::merge(c.segments, 0.5, 0.5, voices(c.vectors)), c.expected);
    }
}

// A speaker's centroid weighs its pieces by their seconds, and a long recording costs a bounded
// number of embeddings: the longest spans only, each cut to its first seconds.
TEST(SpeakerCentroids, CentroidsWeighTheLongestPiecesAndBoundTheirWork) {
    const auto centroid = SpeakerCentroids::centroids({{0, 3, 0}, {5, 6, 0}}, voices({{0, at(0)}, {5, at(90)}}));
    ASSERT_EQ(centroid.size(), 1u);
    ASSERT_TRUE(centroid[0]);
    // Three seconds at 0° and one at 90° sum to (3, 1), about 18.4°; equal weights would give 45°.
    EXPECT_NEAR(std::atan2((*centroid[0])[1], (*centroid[0])[0]) * 180 / M_PI, std::atan(1.0 / 3) * 180 / M_PI, 1e-3);

    std::vector<SpeakerDiarizerSegment> many;
    // Span 7 runs from 210 to 236 s, the others for one second each.
    for (int i = 0; i < 200; ++i)
        many.push_back({i * 30.0, i * 30.0 + 1 + (i == 7 ? 25 : 0), 0});
    int calls = 0;
    double longest = 0;
    SpeakerCentroids::centroids(many, [&](double start, double end) -> std::optional<std::vector<float>> {
        ++calls;
        longest = std::max(longest, end - start);
        return at(0);
    });
    EXPECT_EQ(calls, int(SpeakerCentroids::piecesPerSpeaker));
    // Equality shows both that the long span was chosen and that it was cut.
    EXPECT_EQ(longest, SpeakerCentroids::longestPiece);
}

} // namespace
} // namespace sorvel::test

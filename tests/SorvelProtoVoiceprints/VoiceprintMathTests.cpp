/*
 * Checks the pure calculations behind voiceprints, with no model, audio or files involved.
 * Transcript turns become clean chunks of one voice, vectors are compared and merged into one, and
 * a similarity score becomes a percentage for display. The functions are static and share no
 * state, so each case stands alone and the tables can be extended freely.
 */
#include "People/Voiceprints.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

using sorvel::proto::Voiceprints;
using Chunk = Voiceprints::Chunk;
using TurnStart = Voiceprints::TurnStart;

TEST(VoiceprintChunks, FollowTheVoicesTurnsAndTrimThem) {
    struct Case {
        const char* name;
        std::vector<TurnStart> turns;
        int voice;
        double duration;
        std::vector<Chunk> chunks;
    };
    // A turn runs to the start of the next turn, whoever speaks it, and loses 0.25 s at both ends:
    // 0.0 to 9.0 would give start 0.25 and length 8.5. In the first row voice 1 has turns 0 to 5,
    // 5 to 9 and 20 to 60.
    const std::vector<Case> cases{
        {"runs and the last turn",
         {{1, 0.0}, {1, 5.0}, {2, 9.0}, {1, 20.0}},
         1,
         60,
         {{20.25, 12}, {0.25, 8.5}, {5.25, 3.5}}},
        {"2 s apart is kept", {{1, 0.0}, {2, 2.0}, {1, 40.0}}, 1, 0, {{40.25, 11.5}, {0.25, 1.5}}},
        {"1 s apart is dropped", {{1, 10.0}, {2, 11.0}}, 1, 0, {}},
        {"no duration", {{2, 0.0}, {1, 3.0}}, 1, 0, {{3.25, 11.5}}},
        {"a run to the last turn ends at the audio's end",
         {{1, 0.0}, {1, 4.0}},
         1,
         9,
         {{4.25, 11.5}, {0.25, 8.5}}},
        {"an unreadable time counts as 0", {{1, std::nullopt}, {2, 3.0}}, 1, 0, {{0.25, 2.5}}},
        {"equal lengths keep transcript order",
         {{1, 0.0}, {2, 3.0}, {1, 10.0}, {2, 13.0}},
         1,
         0,
         {{0.25, 2.5}, {10.25, 2.5}}},
        {"a voice without turns", {{2, 0.0}}, 1, 60, {}},
        {"no turns", {}, 1, 60, {}},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        const auto chunks = Voiceprints::cleanChunks(item.turns, item.voice, item.duration);
        // Must stop the test on a mismatch, since the loop below indexes both lists by the same i.
        ASSERT_EQ(chunks.size(), item.chunks.size());
        for (std::size_t i = 0; i < chunks.size(); ++i) {
            EXPECT_DOUBLE_EQ(chunks[i].start, item.chunks[i].start) << i;
            EXPECT_DOUBLE_EQ(chunks[i].length, item.chunks[i].length) << i;
        }
    }
}

TEST(VoiceprintVectors, CompareAndCombineInDoublePrecision) {
    const std::vector<float> unit{0.6f, 0.8f};
    EXPECT_NEAR(Voiceprints::similarity(unit, unit), 1.0, 1e-7);
    // Vectors of different lengths cannot be compared and score 0, as do two empty ones.
    EXPECT_EQ(Voiceprints::similarity(unit, {1.0f, 0.0f, 0.0f}), 0.0);
    EXPECT_EQ(Voiceprints::similarity({}, {}), 0.0);

    EXPECT_EQ(Voiceprints::average({}), std::nullopt);
    // One vector comes back as it is, unit length or not.
    EXPECT_EQ(Voiceprints::average({{3.0f, 4.0f}}), (std::vector<float>{3.0f, 4.0f}));
    // The one-value vector does not match the first one's length and is skipped. The other two sum
    // to (1, 1), which scaled to unit length is 0.7071 in both places.
    const auto two = *Voiceprints::average({{1.0f, 0.0f}, {0.0f, 1.0f}, {5.0f}});
    EXPECT_NEAR(two[0], std::sqrt(0.5), 1e-7);
    EXPECT_NEAR(two[1], std::sqrt(0.5), 1e-7);
    // A zero sum keeps the first.
    EXPECT_EQ(Voiceprints::average({{1.0f, 0.0f}, {-1.0f, 0.0f}}), (std::vector<float>{1.0f, 0.0f}));

    EXPECT_EQ(Voiceprints::median({}), std::nullopt);
    EXPECT_EQ(Voiceprints::median({{3.0f, 4.0f}, {3.0f, 4.0f}}),
              Voiceprints::average({{3.0f, 4.0f}, {3.0f, 4.0f}}));
    // The median is taken place by place and then scaled: 1, 0, 1 and 0, 1, 1 both have the median
    // 1, and (1, 1) becomes 0.7071 twice.
    const auto middle = *Voiceprints::median({{1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}});
    EXPECT_NEAR(middle[0], 0.70710678, 1e-6);
    EXPECT_NEAR(middle[1], 0.70710678, 1e-6);
    // An even count takes the mean of the middle two; other lengths are skipped.
    const auto even = *Voiceprints::median({{0.0f, 4.0f}, {2.0f, 0.0f}, {4.0f, 0.0f}, {6.0f, 0.0f}, {9.0f}});
    // The first places are 0, 2, 4, 6, whose middle two average 3; the second places sort to 0, 0,
    // 0, 4 and give 0. Scaling (3, 0) to unit length leaves (1, 0).
    EXPECT_NEAR(even[0], 1.0, 1e-7);
    EXPECT_NEAR(even[1], 0.0, 1e-7);
}

TEST(VoiceprintLabels, PercentAndAutomaticNames) {
    // The scale is two straight lines meeting at 0.85: 0.7 to 0.85 covers 0 to 50, and 0.85 to
    // 0.95 covers 50 to 100. So 0.8 gives 0.10 / 0.15 * 50 = 33, and 0.875 gives 50 + 12.5,
    // rounded to 63. Scores outside the range stop at 0 or 100, and NaN counts as 0.
    for (const auto& [score, percent] : std::vector<std::pair<double, int>>{{0.7, 0},
                                                                            {0.8, 33},
                                                                            {0.82, 40},
                                                                            {0.85, 50},
                                                                            {0.875, 63},
                                                                            {0.9, 75},
                                                                            {0.95, 100},
                                                                            {0.99, 100},
                                                                            {-1, 0},
                                                                            {NAN, 0}})
        EXPECT_EQ(Voiceprints::percent(score), percent) << score;
    // Case does not matter, and a number may follow with or without a space. Any other word after
    // the label makes it a name given by a person, and an empty name is not automatic.
    for (const auto& [name, automatic] :
         std::vector<std::pair<QString, bool>>{{QStringLiteral("Спикер 3"), true},
                                               {QStringLiteral("СОБЕСЕДНИК"), true},
                                               {QStringLiteral("собеседник2"), true},
                                               {QStringLiteral("Не определён"), true},
                                               {QStringLiteral("Голос"), true},
                                               {QStringLiteral("голос Ивана"), false},
                                               {QStringLiteral("Иван"), false},
                                               {QString(), false}})
        EXPECT_EQ(Voiceprints::isAuto(name), automatic) << name.toStdString();
}

} // namespace

#include "SorvelRecorder/StreamPlacement.h"

#include <gtest/gtest.h>

namespace {

using sorvel::recorder::StreamPlacement;

constexpr double kPlacementRate = 48000;
constexpr int64_t kPiece = 2400;
constexpr double kPieceSeconds = kPiece / kPlacementRate;
constexpr int64_t kPlacementSlip = 960;

// A piece as it reaches the reader: when it truly began and the stamp its latency gives.
struct Piece {
    double truth;
    double raw;
};

// Where each piece lands, in order of landing, and how many frames landed in all.
struct Landing {
    std::vector<std::pair<int64_t, int64_t>> pieces;
    int64_t frames = 0;
};

Landing land(const std::vector<Piece>& pieces) {
    StreamPlacement placement(kPlacementRate, 2, 0.0, kPlacementSlip);
    Landing landing;
    const std::vector<float> samples(size_t(kPiece) * 2, 0.5f);
    const StreamPlacement::Take take = [&](int64_t at, const float*, int64_t frames) {
        landing.pieces.emplace_back(at, frames);
        landing.frames += frames;
    };
    for (const Piece& piece : pieces)
        placement.place(piece.raw, samples.data(), kPiece, take);
    placement.release(take);
    return landing;
}

// Where the frame that truly began at a moment landed.
int64_t landedAt(const Landing& landing, int64_t truthFrame) {
    int64_t count = 0;
    for (const auto& [at, frames] : landing.pieces) {
        if (count + frames > truthFrame) return at + (truthFrame - count);
        count += frames;
    }
    return -1;
}

TEST(StreamPlacementTest, AReaderThatWaitedDoesNotMoveTheStreamButAPauseDoes) {
    // Each case: a second of steady pieces, then `after` pieces from `resumes` on, whose first
    // `burst` reach a reader that waited until `read` and stamps them all by that moment.
    struct Case {
        const char* name;
        double resumes;
        int burst;
        double read;
        // Where the first piece after the wait should land, in seconds.
        double lands;
    };
    const std::vector<Case> cases{
        {"a burst after a 300 ms wait", 1.0, 6, 1.35, 1.0},
        {"a burst after a 450 ms wait", 1.0, 9, 1.50, 1.0},
        {"a stream paused for a second", 2.0, 0, 0, 2.0},
        {"a paused stream whose first pieces after come in a burst", 2.0, 4, 2.25, 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Piece> pieces;
        for (int k = 0; k < 20; ++k)
            pieces.push_back({k * kPieceSeconds, k * kPieceSeconds});
        for (int k = 0; k < 30; ++k) {
            const double truth = c.resumes + k * kPieceSeconds;
            pieces.push_back({truth, k < c.burst ? c.read - kPieceSeconds : truth});
        }
        const Landing landing = land(pieces);
        EXPECT_EQ(landing.frames, 50 * kPiece);
        // The steady second, and everything after the wait, lands where it sounded.
        EXPECT_NEAR(landedAt(landing, 0), 0, kPlacementSlip);
        EXPECT_NEAR(landedAt(landing, 19 * kPiece), 19 * kPiece, kPlacementSlip);
        for (int k = 0; k < 30; ++k) {
            SCOPED_TRACE("piece " + std::to_string(k) + " after the wait");
            const auto expected = int64_t((c.lands + k * kPieceSeconds) * kPlacementRate);
            EXPECT_NEAR(landedAt(landing, (20 + k) * kPiece), expected, kPlacementSlip);
        }
    }
}

} // namespace

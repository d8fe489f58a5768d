#pragma once

#include "SorvelWhisper/TranscriptionResult.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>

namespace sorvel::test {

// Two transcriptions of one file on other threads or lanes are the same but for the no-speech
// figures' last digits: those are read from the step over the whole start sequence, whose
// products another thread count sums in another order.
inline void expectSameTranscription(const whisper::TranscriptionResult& a, const whisper::TranscriptionResult& b) {
    ASSERT_EQ(a.segments.size(), b.segments.size());
    whisper::TranscriptionResult left = a;
    whisper::TranscriptionResult right = b;
    for (std::size_t i = 0; i < a.segments.size(); ++i) {
        const std::optional<double> x = std::exchange(left.segments[i].noSpeechProbability, std::nullopt);
        const std::optional<double> y = std::exchange(right.segments[i].noSpeechProbability, std::nullopt);
        ASSERT_EQ(x.has_value(), y.has_value()) << "segment " << i;
        if (x) EXPECT_NEAR(*x, *y, 1e-4 * std::max(*x, *y)) << "segment " << i;
    }
    EXPECT_EQ(nlohmann::json(left).dump(1), nlohmann::json(right).dump(1));
}

} // namespace sorvel::test

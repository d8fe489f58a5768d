/*
 * Reduces a list of time spans to sorted, separate stretches within the file's duration, and
 * raises the error that collect() uses for a lost chunk.
 */
#include "BatchChunkAccounting.h"

#include "WhisperError.h"

#include <algorithm>

namespace sorvel::whisper {

void BatchChunkAccounting::throwChunkLost() {
    throw WhisperError::chunkLost();
}

std::vector<TranscriptionSpan> BatchChunkAccounting::emptySpans(std::vector<TranscriptionSpan> spans,
                                                                double duration) {
    std::vector<TranscriptionSpan> clamped;
    for (TranscriptionSpan span : spans) {
        // The inner max keeps the bounds in the order clamp requires when duration is negative.
        span.start = std::clamp(span.start, 0.0, std::max(0.0, duration));
        span.end = std::clamp(span.end, 0.0, std::max(0.0, duration));
        if (span.end > span.start) clamped.push_back(span);
    }
    std::sort(clamped.begin(), clamped.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    std::vector<TranscriptionSpan> merged;
    for (const TranscriptionSpan& span : clamped) {
        // Sorted by start, a span can only touch the last merged one: 0–5, 3–4 and 5–8 become 0–8,
        // and the max below stops 3–4 from shortening 0–5.
        if (!merged.empty() && span.start <= merged.back().end)
            merged.back().end = std::max(merged.back().end, span.end);
        else
            merged.push_back(span);
    }
    return merged;
}

} // namespace sorvel::whisper

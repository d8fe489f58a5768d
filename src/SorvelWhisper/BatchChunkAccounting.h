#pragma once

#include "TranscriptionResult.h"

#include <exception>
#include <variant>
#include <vector>

namespace sorvel::whisper {

// Per-chunk outcomes of a batch and the stretches in which nothing was said.
class BatchChunkAccounting {
public:
    template <typename Results>
    using Outcome = std::variant<Results, std::exception_ptr>;

    // One result list per chunk in order; a lone chunk's own error, or chunkLost when any chunk
    // of several failed or outcomes are missing.
    template <typename Results>
    static std::vector<Results> collect(std::vector<Outcome<Results>> outcomes, std::size_t expected);

    // Clamped to the file, empty ones dropped, sorted, overlapping and touching ones merged.
    static std::vector<TranscriptionSpan> emptySpans(std::vector<TranscriptionSpan> spans, double duration);

private:
    [[noreturn]] static void throwChunkLost();
};

template <typename Results>
std::vector<Results> BatchChunkAccounting::collect(std::vector<Outcome<Results>> outcomes,
                                                   std::size_t expected) {
    if (expected == 1 && outcomes.size() == 1) {
        if (auto* error = std::get_if<std::exception_ptr>(&outcomes.front())) std::rethrow_exception(*error);
        return {std::move(std::get<Results>(outcomes.front()))};
    }
    if (expected < 1 || outcomes.size() != expected) throwChunkLost();
    std::vector<Results> lists;
    for (auto& outcome : outcomes) {
        if (std::holds_alternative<std::exception_ptr>(outcome)) throwChunkLost();
        lists.push_back(std::move(std::get<Results>(outcome)));
    }
    return lists;
}

} // namespace sorvel::whisper

#pragma once

#include "SpeakerDiarizer.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace sorvel::whisper {

// The engine's clustering joins its per-window embeddings by complete linkage: no two pieces of
// one speaker may lie further apart than the threshold. Over a long recording a voice gathers
// hundreds of pieces, the widest pair of them grows past the threshold, and one voice comes out
// as two speakers. The speakers' centroids over the final assignment settle it: speakers whose
// mean voices lie within the threshold are one speaker.
namespace SpeakerCentroids {

// The unit vector of the samples from start to end (seconds); none when too little to embed.
using Embed = std::function<std::optional<std::vector<float>>(double start, double end)>;

// What a speaker's centroid is made of, bounding the work on a long recording: its longest spans,
// each cut to its first seconds.
inline constexpr std::size_t piecesPerSpeaker = 24;
inline constexpr double longestPiece = 10;
inline constexpr double shortestPiece = 0.5;

// The cosine distance between the mean voices of two speakers.
double distance(const std::vector<float>& a, const std::vector<float>& b);

// Each speaker's centroid, by speaker number: the mean of its pieces' vectors weighted by their
// seconds, of unit length; a speaker with no piece to embed has none.
std::vector<std::optional<std::vector<float>>> centroids(const std::vector<SpeakerDiarizerSegment>& segments,
                                                         const Embed& embed);

// The speakers joined while the closest two centroids lie under the threshold (the joined
// centroid weighted by both speakers' seconds), numbered again from 0 in the order of their
// lowest old numbers; one speaker's spans apart by less than closeGap seconds become one.
// Sorted by start.
std::vector<SpeakerDiarizerSegment> merge(std::vector<SpeakerDiarizerSegment> segments, double threshold,
                                          double closeGap, const Embed& embed);

} // namespace SpeakerCentroids
} // namespace sorvel::whisper

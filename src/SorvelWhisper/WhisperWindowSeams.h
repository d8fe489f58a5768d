#pragma once

#include "TranscriptionResult.h"

#include <optional>
#include <vector>

namespace sorvel::whisper {

// Windows decoded over each other at their cuts, joined into one result. Whisper drops the words it
// hears cut off at a window's end or start ("…on Tuesday." / "of March…" with "the 14th" in
// neither), so each window also hears a stretch of its neighbour's side of the cut, and there the
// two answers are reconciled: every word decoded is kept once.
class WhisperWindowSeams {
public:
    // Where two neighbouring windows both listened: from the later one's start to the earlier
    // one's end, with the cut between the stretches they answer for; seconds on the recording's
    // clock.
    struct Seam {
        double from = 0;
        double cut = 0;
        double to = 0;
    };

    // The windows' results in their order, seams[i] between windows i and i + 1 (none: they did
    // not overlap). At a seam the words of both are aligned by their text: a word both wrote is
    // kept once, from the window whose side of the cut it lies on; a run of words only one wrote
    // is kept; where they wrote different words for the same stretch, the window whose side holds
    // it keeps its own. A mark goes with the word before it. Segments keep their other values,
    // their text and times then their remaining words'; one left without words goes. A segment
    // without word times goes by its middle. The segments come in the order of their starts;
    // empty spans are joined over the whole file of seconds.
    static TranscriptionResult join(std::vector<TranscriptionResult> windows,
                                    const std::vector<std::optional<Seam>>& seams, double seconds);

    // A cut two windows meet at without a seam, on the recording's clock: where the earlier one
    // ends and the later one starts (apart where the cut joins two stretches of packed speech).
    struct Cut {
        double end = 0;
        double start = 0;
    };
    // Within this of a cut a word touches it.
    static constexpr double touching = 0.25;
    // At each cut, a word the earlier window heard cut off at its end and the later one wrote
    // again at its start ("…by the end of" / "of the week.") is one word: the later window,
    // which heard it whole, keeps it, and the earlier one's copy goes with the marks after it.
    static void joinWordsCutInTwo(TranscriptionResult& result, const std::vector<Cut>& cuts);
};

} // namespace sorvel::whisper

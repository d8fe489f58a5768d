#pragma once

#include "VoiceActivityChunker.h"
#include "WhisperRecognizer.h"

#include <functional>
#include <mutex>
#include <span>
#include <vector>

namespace sorvel::whisper {

// Decodes the chunks of one file or buffer so that the engine's token cap loses nothing: a piece
// shorter than the engine's longest input whose decode used up the cap, its text no loop, is
// decoded again with as much silence after it (up to that input), for twice the cap (kept
// unless it loops up to that cap); a piece whose decode still used up the cap is split at its
// longest quiet stretch (else in the middle) and both halves are decoded in its place, until the
// halves would be shorter than the floor. A piece at the floor that still reaches the cap is kept and
// counted as possibly cut. Chunks may
// be recognised from several threads at once. A window whose text ends untranscribedTail or more
// before it does, with speech after the text, ends there, and the rest is decoded as a piece of
// its own: once a window (restsInLastWindow times in a file's last window), so that every
// decode moves the window's start forward, and never after a text that ends where it begins. A
// window whose text went over speech within it (two words far apart with speech between) is
// decoded again in two halves instead, in the same once, where a quiet stretch lies between the
// halves' floors.
class PackedSpeech;

class WhisperChunkRecognition {
public:
    // The shortest piece a split may leave.
    static constexpr std::size_t floorLength = 80000;
    // Seconds of a piece after its text that are decoded again, when they hold speech: a voiced
    // run as long as the shortest answer ("Yes."), not clicks adding up.
    static constexpr double untranscribedTail = 1.0;
    static constexpr double speechInTail = 0.3;
    // The loudness (RMS of 0.1 s) that counts as speech in the file's last window: a quiet voice's
    // short last words («steady, go.») reach 0.018-0.028, under the detector's 0.02 for most frames.
    static constexpr float lastWindowLevel = 0.01f;
    // How often the rest of a file's last window may be decoded again: whisper-tiny ended a
    // meeting's last rest after its first line, and the three lines after it were lost.
    static constexpr int restsInLastWindow = 3;
    // A text that ends within this of its piece's start shows no progress to go on from: the
    // timestamp rules the engine applies let a text's first segment begin as late as 1 s, and an
    // answer whose times are wrong (tokens one off) ends at 0.02 s however much it says.
    static constexpr double leastProgress = 1.0;
    // The text ends this long after its last word's time, which the alignment gives a little early.
    static constexpr double afterLastWord = 0.3;
    // Seconds between two words of an answer, with speech between them, that show it went over a
    // line said: more than the alignment misplaces a word by in a long talk, where a gap of 1 s had
    // 9 of whisper-tiny's 21 windows of a 10-minute talk decoded again, for more errors.
    static constexpr double skippedSpeech = 4.0;

    struct Piece {
        AudioChunk chunk; // on the file's samples
        RecognizerOutput output;
    };
    // What decodes a piece's samples: a recognizer's decode, or a stand-in.
    using Decoder = std::function<RecognizerOutput(const std::vector<float>&)>;

    explicit WhisperChunkRecognition(const WhisperRecognizer& recognizer, std::size_t floor = floorLength)
        : m_recognizer(&recognizer)
        , m_floor(floor) {}
    // Without a recognizer of its own: only a decoder given to recognise decodes.
    explicit WhisperChunkRecognition(std::size_t floor = floorLength)
        : m_recognizer(nullptr)
        , m_floor(floor) {}

    // Decodes on another recognizer from now on (the same model with another thread count); it
    // must outlive this object.
    void use(const WhisperRecognizer& recognizer) { m_recognizer = &recognizer; }
    // The samples are a whole file, nothing decoded after them: the rest of the chunk that ends
    // them is decoded again at a quieter level (lastWindowLevel) and up to restsInLastWindow
    // times. Off, as for a caption's window, whose rest the next round hears again.
    void setFileEndsWithLastChunk(bool ends) { m_fileEndsWithLastChunk = ends; }
    // Each piece is decoded with silence after it first, its answer kept where it used more
    // tokens than the piece's own cap, else decoded plainly: for a buffer after one whose speech
    // filled the cap (captions' windows and dictation follow one voice). A file's pieces are
    // decoded plainly first: padded, its records came out worse.
    void setPaddedFirst(bool first) { m_paddedFirst = first; }
    // Each piece is decoded followed by silence up to the engine's longest input, as Whisper pads
    // every input (WhisperRecognizer::hearsWholeWindows); what the model writes in the silence goes.
    void setWholeWindows(bool whole) { m_wholeWindows = whole; }
    // Where the recognizer's own loop decodes, a piece's text may run on past the engine's cap, up
    // to so many tokens (Whisper's sample length) within the cap the piece padded would have: the
    // same room as padding gives, in one encoder pass instead of two, but no times for the tokens
    // past the engine's. For buffers, whose words are not timed; 0 (a file's pieces): the cap.
    void setSampleLength(int tokens) { m_sampleLength = tokens; }

    // Contiguous pieces covering the chunk, in order.
    std::vector<Piece> recognise(std::span<const float> samples, AudioChunk chunk);
    // The same on the given recognizer.
    std::vector<Piece> recognise(std::span<const float> samples, AudioChunk chunk,
                                 const WhisperRecognizer& recognizer);
    std::vector<Piece> recognise(std::span<const float> samples, AudioChunk chunk, const Decoder& decoder);

    // Pieces kept so far although the engine stopped at its cap, in the order they were decoded.
    [[nodiscard]] std::vector<AudioChunk> possiblyCut() const;
    // How many windows so far had their rest decoded again, how many were decoded again in halves
    // for a text that went over speech, and how many were recognised.
    [[nodiscard]] std::size_t restsDecodedAgain() const;
    [[nodiscard]] std::size_t halvedAfterSkips() const;
    [[nodiscard]] std::size_t windows() const;
    // How many pieces so far reached the cap with no loop and were decoded again with silence
    // after them (whether that answer was kept or not).
    [[nodiscard]] std::size_t paddedToTheCap() const;
    // How many of those padded answers were kept, with the ones decoded padded first that needed
    // the room.
    [[nodiscard]] std::size_t paddedAnswersKept() const;
    // The journal's lines for everything recognised here: one when some piece was possibly cut
    // (with the samples packed, its times are the recording's), one when some window's rest was
    // decoded again.
    void journal(const PackedSpeech* packing = nullptr) const;

private:
    // What a window may still decode again.
    struct Again {
        int rests;
        bool restTaken = false;
        bool halved = false;
        // The decoder goes on past the engine's cap: nothing is padded for it.
        bool pastTheCap = false;
    };
    std::vector<Piece> recognise(std::span<const float> samples, AudioChunk chunk, const Decoder& decoder,
                                 bool pastTheCap);
    void decode(std::span<const float> samples, AudioChunk chunk, const Decoder& decoder,
                std::vector<Piece>& pieces, Again& again);
    [[nodiscard]] bool endsTheFile(std::span<const float> samples, AudioChunk chunk) const {
        return m_fileEndsWithLastChunk && chunk.seekOffset + chunk.length == samples.size();
    }

    const WhisperRecognizer* m_recognizer;
    std::size_t m_floor;
    bool m_fileEndsWithLastChunk = false;
    bool m_paddedFirst = false;
    bool m_wholeWindows = false;
    int m_sampleLength = 0;
    mutable std::mutex m_mutex;
    std::vector<AudioChunk> m_possiblyCut;
    std::size_t m_paddedToTheCap = 0;
    std::size_t m_paddedAnswersKept = 0;
    std::size_t m_pieceCount = 0;
    std::size_t m_windowCount = 0;
    std::size_t m_restsDecodedAgain = 0;
    std::size_t m_halvedAfterSkips = 0;
};

} // namespace sorvel::whisper

#pragma once

#include "OnnxSessionTuning.h"
#include "WhisperDecodeLoop.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct OrtMemoryInfo;

namespace sorvel::whisper {

// The decoder's step form. The engine's decoder takes the whole self-attention caches in and gives
// them out again at every step, and gathers and transposes the cross keys and values of every layer
// for every step: copies that are most of a step's time. A model folder that has the step form
// ("decoder-steps.onnx") gives the engine a weightless stand-in of the decoder ("decoder-calls.onnx")
// and every call it makes of it is answered here: the caches are buffers of ours that the step form
// reads in place, it gives out only the step's new keys and values, which we write at the offset,
// and the cross keys and values are laid out once a piece, in the engine's own tensor, as the
// products read them. What the engine gets back is the decoder's answer: the same logits and
// cross-attention, and caches it only hands back to the next call.
//
// Given the vocabulary, a lane that is told its piece's token cap runs Whisper's loop itself
// (WhisperDecodeLoop) at the engine's first step: the engine's loop has no log probabilities and no
// temperature fallback. The engine's calls then replay the decode: each is answered with logits
// whose one choice is the token drawn, and with that step's cross-attention, so that the engine's
// segments and word times are of the tokens our loop drew.
class WhisperStepDecoder {
public:
    struct Shape {
        int layers = 0;
        int heads = 0;
        int width = 0;
        int context = 0;
    };

    // step: the step form's session, freed with this; standIns: the engine's sessions of the stand-in,
    // whose runs are answered from now on; one set of buffers for each of the lanes.
    WhisperStepDecoder(OrtSession* step, std::vector<OrtSession*> standIns, Shape shape, int lanes,
                       std::optional<WhisperDecodeLoop::Vocabulary> vocabulary = std::nullopt);
    ~WhisperStepDecoder();
    WhisperStepDecoder(const WhisperStepDecoder&) = delete;
    WhisperStepDecoder& operator=(const WhisperStepDecoder&) = delete;

    // While alive, the engine's decoder calls on this thread use the lane's buffers: one piece's
    // decoding, on the one thread that decodes it.
    class Lane {
    public:
        // How the piece is decoded by our own loop; a cap of 0 leaves the engine's loop.
        struct Decoding {
            int cap = 0;
            WhisperDecodeLoop::Fallback fallback;
        };

        Lane(const WhisperStepDecoder& decoder, std::size_t lane);
        Lane(const WhisperStepDecoder& decoder, std::size_t lane, Decoding decoding);
        ~Lane();
        Lane(const Lane&) = delete;
        Lane& operator=(const Lane&) = delete;

        // What our loop decoded of the piece, once the engine has decoded it.
        [[nodiscard]] const std::optional<WhisperDecodeLoop::Decoded>& decoded() const { return m_decoded; }

    private:
        friend class WhisperStepDecoder;
        const WhisperStepDecoder* m_decoder;
        std::size_t m_lane;
        Decoding m_decoding;
        mutable std::optional<WhisperDecodeLoop::Decoded> m_decoded;
        // The start sequence's length, and whether the engine's calls still follow the decode.
        mutable std::size_t m_start = 0;
        mutable bool m_replaying = false;
        // The logits' width and a step's cross-attention shape, as the piece's first step gave them.
        mutable int64_t m_logitsWidth = 0;
        mutable std::vector<int64_t> m_attentionShape;
        // The engine's cross keys laid out for this piece, so that a second start (after the
        // language's detection) does not lay them out again.
        mutable const void* m_laidOut = nullptr;
        const Lane* m_outer;
    };

    // The tokens' texts and special ids, where our own loop decodes.
    [[nodiscard]] const std::optional<WhisperDecodeLoop::Vocabulary>& vocabulary() const { return m_vocabulary; }
    // The first timestamp token; 0 without the vocabulary.
    [[nodiscard]] int32_t timestampBegin() const { return m_vocabulary ? m_vocabulary->timestampBegin() : 0; }
    // The step form's runs so far: every step of every decode tried.
    [[nodiscard]] std::size_t calls() const { return m_calls.load(); }

private:
    struct Buffers;

    OrtStatus* run(const OnnxSessionTuning::RunCall& call) const;
    // One run of the step form on the lane's caches, its new keys and values written at the offset.
    OrtStatus* step(Buffers& buffers, const int64_t* tokens, int64_t count, int64_t offset,
                    std::vector<OrtValue*>& outputs) const;
    // The engine's call at a piece's first step answered by our own loop's decode.
    OrtStatus* startDecode(const Lane& lane, Buffers& buffers, const int64_t* tokens, int64_t count,
                           std::vector<OrtValue*>& outputs) const;

    OrtSession* m_step;
    Shape m_shape;
    std::optional<WhisperDecodeLoop::Vocabulary> m_vocabulary;
    OrtMemoryInfo* m_memory = nullptr;
    std::vector<std::string> m_inputNames;
    std::vector<std::string> m_outputNames;
    // The same as onnxruntime takes them, made once.
    std::vector<const char*> m_inputs;
    std::vector<const char*> m_outputs;
    mutable std::vector<std::unique_ptr<Buffers>> m_buffers;
    mutable std::atomic<std::size_t> m_calls{0};
    std::optional<OnnxSessionTuning::RunningBy> m_running;
};

} // namespace sorvel::whisper

#pragma once

#include "OnnxSessionTuning.h"

#include <atomic>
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
    WhisperStepDecoder(OrtSession* step, std::vector<OrtSession*> standIns, Shape shape, int lanes);
    ~WhisperStepDecoder();
    WhisperStepDecoder(const WhisperStepDecoder&) = delete;
    WhisperStepDecoder& operator=(const WhisperStepDecoder&) = delete;

    // While alive, the engine's decoder calls on this thread use the lane's buffers: one piece's
    // decoding, on the one thread that decodes it.
    class Lane {
    public:
        Lane(const WhisperStepDecoder& decoder, std::size_t lane);
        ~Lane();
        Lane(const Lane&) = delete;
        Lane& operator=(const Lane&) = delete;

    private:
        friend class WhisperStepDecoder;
        const WhisperStepDecoder* m_decoder;
        std::size_t m_lane;
        // The engine's cross keys laid out for this piece, so that a second start (after the
        // language's detection) does not lay them out again.
        mutable const void* m_laidOut = nullptr;
        const Lane* m_outer;
    };

    // The calls answered so far.
    [[nodiscard]] std::size_t calls() const { return m_calls.load(); }

private:
    struct Buffers;

    OrtStatus* run(const OnnxSessionTuning::RunCall& call) const;

    OrtSession* m_step;
    Shape m_shape;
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

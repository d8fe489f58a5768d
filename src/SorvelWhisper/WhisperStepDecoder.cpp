#include "WhisperStepDecoder.h"

#include "OnnxRuntimeApi.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace sorvel::whisper {
namespace {

constexpr int floatTensor = 1;
constexpr int int64Tensor = 7;
constexpr int ortFailure = 1;

thread_local const WhisperStepDecoder::Lane* currentLane = nullptr;

// A tensor of a call: its element type, shape and data.
struct CallTensor {
    int type = 0;
    std::vector<int64_t> shape;
    void* data = nullptr;
};

bool succeeded(const OrtApi* api, OrtStatus* status) {
    if (!status) return true;
    api->ReleaseStatus(status);
    return false;
}

std::optional<CallTensor> callTensor(const OrtApi* api, const OrtValue* value) {
    if (!value) return std::nullopt;
    OrtTensorTypeAndShapeInfo* info = nullptr;
    if (!succeeded(api, api->GetTensorTypeAndShape(value, &info))) return std::nullopt;
    CallTensor tensor;
    std::size_t dimensions = 0;
    bool ok = succeeded(api, api->GetTensorElementType(info, &tensor.type)) &&
              succeeded(api, api->GetDimensionsCount(info, &dimensions));
    if (ok) {
        tensor.shape.assign(dimensions, 0);
        ok = succeeded(api, api->GetDimensions(info, tensor.shape.data(), dimensions));
    }
    api->ReleaseTensorTypeAndShapeInfo(info);
    if (!ok || !succeeded(api, api->GetTensorMutableData(const_cast<OrtValue*>(value), &tensor.data)) || !tensor.data)
        return std::nullopt;
    return tensor;
}

bool hasShape(const std::optional<CallTensor>& tensor, int type, std::initializer_list<int64_t> shape) {
    // -1: any length.
    return tensor && tensor->type == type && std::equal(tensor->shape.begin(), tensor->shape.end(), shape.begin(),
                                                        shape.end(), [](int64_t have, int64_t want) {
                                                            return want < 0 ? have > 0 : have == want;
                                                        });
}

} // namespace

// One lane's caches in the step form's layouts: per layer the keys as [head, channel, position]
// and the values as [head, position, channel]; the tensors over them and over the laid-out cross.
struct WhisperStepDecoder::Buffers {
    std::vector<float> keys;
    std::vector<float> values;
    std::vector<float> scratch;
    std::vector<OrtValue*> selfViews;
    std::vector<OrtValue*> crossViews;
    const OrtApi* api = nullptr;

    void release(std::vector<OrtValue*>& views) const {
        for (OrtValue* view : views)
            if (view) api->ReleaseValue(view);
        views.clear();
    }
    ~Buffers() {
        if (!api) return;
        release(crossViews);
        release(selfViews);
    }
};

WhisperStepDecoder::WhisperStepDecoder(OrtSession* step, std::vector<OrtSession*> standIns, Shape shape, int lanes)
    : m_step(step)
    , m_shape(shape) {
    const OrtApi* api = OnnxSessionTuning::ortApi();
    if (api) api->CreateCpuMemoryInfo(0, 0, &m_memory);
    m_inputNames = {"tokens", "offset"};
    m_outputNames = {"logits", "cross_attention_weights"};
    for (int layer = 0; layer < shape.layers; ++layer) {
        const std::string n = std::to_string(layer);
        m_inputNames.insert(m_inputNames.end(), {"self_k_" + n, "self_v_" + n, "cross_k_" + n, "cross_v_" + n});
        m_outputNames.insert(m_outputNames.end(), {"new_k_" + n, "new_v_" + n});
    }
    for (const std::string& name : m_inputNames)
        m_inputs.push_back(name.c_str());
    for (const std::string& name : m_outputNames)
        m_outputs.push_back(name.c_str());
    for (int lane = 0; lane < std::max(lanes, 1); ++lane) {
        m_buffers.push_back(std::make_unique<Buffers>());
        m_buffers.back()->api = api;
    }
    m_running.emplace(std::move(standIns), [this](const OnnxSessionTuning::RunCall& call) { return run(call); });
}

WhisperStepDecoder::~WhisperStepDecoder() {
    m_running.reset();
    m_buffers.clear();
    if (const OrtApi* api = OnnxSessionTuning::ortApi(); api && m_memory) api->ReleaseMemoryInfo(m_memory);
    OnnxSessionTuning::release(m_step);
}

WhisperStepDecoder::Lane::Lane(const WhisperStepDecoder& decoder, std::size_t lane)
    : m_decoder(&decoder)
    , m_lane(lane)
    , m_outer(currentLane) {
    currentLane = this;
}

WhisperStepDecoder::Lane::~Lane() {
    currentLane = m_outer;
}

OrtStatus* WhisperStepDecoder::run(const OnnxSessionTuning::RunCall& call) const {
    const OrtApi* api = OnnxSessionTuning::ortApi();
    const auto fail = [&](const char* why) { return api->CreateStatus(ortFailure, why); };
    const Lane* lane = currentLane;
    if (!lane || lane->m_decoder != this || lane->m_lane >= m_buffers.size() || !m_memory)
        return fail("The decoder's step form was called outside a lane of its own.");
    Buffers& buffers = *m_buffers[lane->m_lane];

    std::optional<CallTensor> tokens, keys, values, crossKeys, crossValues, offsetTensor;
    const OrtValue* tokensValue = nullptr;
    const OrtValue* offsetValue = nullptr;
    for (std::size_t i = 0; i < call.inputCount; ++i) {
        const std::string_view name = call.inputNames[i];
        std::optional<CallTensor> tensor = callTensor(api, call.inputs[i]);
        if (name == "tokens") {
            tokens = tensor;
            tokensValue = call.inputs[i];
        } else if (name == "offset") {
            offsetTensor = tensor;
            offsetValue = call.inputs[i];
        } else if (name == "in_n_layer_self_k_cache") {
            keys = tensor;
        } else if (name == "in_n_layer_self_v_cache") {
            values = tensor;
        } else if (name == "n_layer_cross_k") {
            crossKeys = tensor;
        } else if (name == "n_layer_cross_v") {
            crossValues = tensor;
        }
    }
    const int64_t layers = m_shape.layers;
    const int64_t width = m_shape.width;
    const int64_t context = m_shape.context;
    const int64_t heads = m_shape.heads;
    const int64_t channels = width / heads;
    if (!hasShape(tokens, int64Tensor, {1, -1}) || !hasShape(offsetTensor, int64Tensor, {1}) ||
        !hasShape(keys, floatTensor, {layers, 1, context, width}) ||
        !hasShape(values, floatTensor, {layers, 1, context, width}) ||
        !hasShape(crossKeys, floatTensor, {layers, 1, -1, width}) ||
        !hasShape(crossValues, floatTensor, {layers, 1, -1, width}) || crossKeys->shape[2] != crossValues->shape[2])
        return fail("The decoder's step form was called with inputs of another shape.");
    const int64_t count = tokens->shape[1];
    const int64_t offset = *static_cast<const int64_t*>(offsetTensor->data);
    const int64_t frames = crossKeys->shape[2];
    if (offset < 0 || offset + count > context) return fail("The decoder's step form was called past its context.");

    const std::size_t cache = std::size_t(layers * context * width);
    const auto view = [&](float* data, std::size_t count, const std::array<int64_t, 4>& shape) {
        OrtValue* made = nullptr;
        api->CreateTensorWithDataAsOrtValue(m_memory, data, count * sizeof(float), shape.data(), 4, floatTensor, &made);
        return made;
    };
    // Each layer's keys as [head, channel, position], its values as [head, position, channel]; the
    // views made whole before anything is written, so that nothing is left half made.
    const auto viewsOf = [&](std::vector<OrtValue*>& views, float* keysAt, float* valuesAt, int64_t positions,
                             std::size_t layerSize) {
        buffers.release(views);
        for (int64_t layer = 0; layer < layers; ++layer)
            for (OrtValue* made : {view(keysAt + layer * layerSize, layerSize, {1, heads, channels, positions}),
                                   view(valuesAt + layer * layerSize, layerSize, {1, heads, positions, channels})})
                views.push_back(made);
        return std::find(views.begin(), views.end(), nullptr) == views.end();
    };
    if (buffers.selfViews.size() != std::size_t(2 * layers)) {
        buffers.keys.assign(cache, 0.0F);
        buffers.values.assign(cache, 0.0F);
        if (!viewsOf(buffers.selfViews, buffers.keys.data(), buffers.values.data(), context,
                     std::size_t(context * width))) {
            buffers.release(buffers.selfViews);
            return fail("The decoder's step form could not make its caches.");
        }
    }
    auto* crossK = static_cast<float*>(crossKeys->data);
    auto* crossV = static_cast<float*>(crossValues->data);
    if (offset == 0) {
        // A piece starts: its cross keys and values laid out once, where the engine keeps them.
        if (lane->m_laidOut != crossK) {
            const int64_t layerSize = frames * width;
            if (!viewsOf(buffers.crossViews, crossK, crossV, frames, std::size_t(layerSize))) {
                buffers.release(buffers.crossViews);
                return fail("The decoder's step form could not lay out the cross keys.");
            }
            buffers.scratch.resize(std::size_t(layerSize));
            for (int64_t layer = 0; layer < layers; ++layer) {
                for (const bool isKeys : {true, false}) {
                    float* data = (isKeys ? crossK : crossV) + layer * layerSize;
                    std::memcpy(buffers.scratch.data(), data, std::size_t(layerSize) * sizeof(float));
                    for (int64_t t = 0; t < frames; ++t) {
                        const float* row = buffers.scratch.data() + t * width;
                        for (int64_t h = 0; h < heads; ++h)
                            for (int64_t c = 0; c < channels; ++c)
                                data[isKeys ? (h * channels + c) * frames + t : (h * frames + t) * channels + c] =
                                    row[h * channels + c];
                    }
                }
            }
            lane->m_laidOut = crossK;
        }
        // The caches need no clearing: what lies at or past the offset is masked, and any finite
        // value there weighs exactly nothing.
    } else if (lane->m_laidOut != crossK || keys->data != buffers.keys.data() ||
               values->data != buffers.values.data()) {
        return fail("The decoder's step form was handed caches that are not its own.");
    }

    std::vector<const OrtValue*> inputs{tokensValue, offsetValue};
    for (int64_t layer = 0; layer < layers; ++layer)
        inputs.insert(inputs.end(), {buffers.selfViews[2 * layer], buffers.selfViews[2 * layer + 1],
                                     buffers.crossViews[2 * layer], buffers.crossViews[2 * layer + 1]});
    std::vector<OrtValue*> outputs(m_outputs.size(), nullptr);
    struct Outputs {
        const OrtApi* api;
        std::vector<OrtValue*>& values;
        ~Outputs() {
            for (OrtValue* value : values)
                if (value) api->ReleaseValue(value);
        }
    } const owned{api, outputs};
    if (OrtStatus* status = OnnxSessionTuning::runStraight({m_step, m_inputs.data(), inputs.data(), inputs.size(),
                                                            m_outputs.data(), m_outputs.size(), outputs.data()}))
        return status;

    // The step's own keys and values go into the caches at the offset.
    for (int64_t layer = 0; layer < layers; ++layer) {
        const std::optional<CallTensor> newKeys = callTensor(api, outputs[2 + 2 * layer]);
        const std::optional<CallTensor> newValues = callTensor(api, outputs[3 + 2 * layer]);
        if (!hasShape(newKeys, floatTensor, {1, count, width}) || !hasShape(newValues, floatTensor, {1, count, width}))
            return fail("The decoder's step form gave keys of another shape.");
        float* layerKeys = buffers.keys.data() + layer * context * width;
        float* layerValues = buffers.values.data() + layer * context * width;
        for (int64_t t = 0; t < count; ++t) {
            const float* k = static_cast<const float*>(newKeys->data) + t * width;
            const float* v = static_cast<const float*>(newValues->data) + t * width;
            for (int64_t h = 0; h < heads; ++h)
                for (int64_t c = 0; c < channels; ++c) {
                    layerKeys[(h * channels + c) * context + offset + t] = k[h * channels + c];
                    layerValues[(h * context + offset + t) * channels + c] = v[h * channels + c];
                }
        }
    }

    // The engine's outputs: the step form's logits and cross-attention, and our caches, which it
    // only hands back.
    std::vector<OrtValue*> answers(call.outputCount, nullptr);
    const auto cacheOver = [&](float* data) { return view(data, cache, {layers, 1, context, width}); };
    bool ok = true;
    for (std::size_t i = 0; i < call.outputCount && ok; ++i) {
        const std::string_view name = call.outputNames[i];
        if (name == "logits")
            answers[i] = std::exchange(outputs[0], nullptr);
        else if (name == "cross_attention_weights")
            answers[i] = std::exchange(outputs[1], nullptr);
        else if (name == "out_n_layer_self_k_cache")
            answers[i] = cacheOver(buffers.keys.data());
        else if (name == "out_n_layer_self_v_cache")
            answers[i] = cacheOver(buffers.values.data());
        ok = answers[i] != nullptr;
    }
    if (!ok) {
        for (OrtValue* answer : answers)
            if (answer) api->ReleaseValue(answer);
        return fail("The decoder's step form was asked for an output it does not give.");
    }
    std::copy(answers.begin(), answers.end(), call.outputs);
    m_calls.fetch_add(1);
    return nullptr;
}

} // namespace sorvel::whisper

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

// The innermost Lane alive on this thread. The run callback is given only the call, so this is how
// it learns which buffers and which decode the call belongs to.
thread_local const WhisperStepDecoder::Lane* currentLane = nullptr;

// A tensor of a call: its element type, shape and data.
struct CallTensor {
    int type = 0;
    std::vector<int64_t> shape;
    void* data = nullptr;
};

// Consumes the status: null means success, and a failing one is released here, so its message is
// gone and the caller has to give a reason of its own.
bool succeeded(const OrtApi* api, OrtStatus* status) {
    if (!status) return true;
    api->ReleaseStatus(status);
    return false;
}

// The data pointer leads into the value itself, not to a copy, so the result may be used only
// while the value lives. A null value, a failed query or a null data pointer gives nullopt, which
// hasShape then turns down.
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
    // Released before the result is judged, so that a failed query does not leak the info.
    api->ReleaseTensorTypeAndShapeInfo(info);
    if (!ok || !succeeded(api, api->GetTensorMutableData(const_cast<OrtValue*>(value), &tensor.data)) || !tensor.data)
        return std::nullopt;
    return tensor;
}

// Values that are freed unless handed on (taken out of the list).
struct OwnedValues {
    // Holds the list by reference and looks at it only on destruction: an entry replaced by null
    // before then has a new owner and is skipped. Declare it after the list, so that it is
    // destroyed first.
    const OrtApi* api;
    std::vector<OrtValue*>& values;
    ~OwnedValues() {
        for (OrtValue*& value : values)
            if (value) api->ReleaseValue(std::exchange(value, nullptr));
    }
};

// Logits whose one choice, under any of the engine's rules that allow it, is `token`.
constexpr float choice = 1.0e4F;

// For a row with unknown contents: every entry is overwritten. A token outside the vocabulary
// leaves all zeros, that is, no choice.
void chooseOnly(float* row, int64_t vocabulary, int32_t token) {
    std::fill_n(row, vocabulary, 0.0F);
    if (token >= 0 && token < vocabulary) row[token] = choice;
}

// The same in a row of zeros that held `chosen`.
void chooseOnly(std::vector<float>& row, int32_t& chosen, int32_t token) {
    // Undoes the last choice and writes the new one, two writes in place of a fill of the whole
    // vocabulary. This holds only while nothing else writes to the row; -1 in `chosen` stands for
    // a row of zeros.
    if (chosen >= 0 && std::size_t(chosen) < row.size()) row[std::size_t(chosen)] = 0.0F;
    chosen = token >= 0 && std::size_t(token) < row.size() ? token : -1;
    if (chosen >= 0) row[std::size_t(chosen)] = choice;
}

// An empty shape counts as one element, a scalar, and a negative dimension counts as 0. The shape
// {1, 6, 1, 1500} gives 9000.
std::size_t elementsOf(const CallTensor& tensor) {
    std::size_t count = 1;
    for (const int64_t dimension : tensor.shape)
        count *= std::size_t(std::max<int64_t>(dimension, 0));
    return count;
}

// The rank has to match too, since both ranges are compared to their ends. A missing tensor fails,
// so callers may read through the optional once this has returned true.
bool hasShape(const std::optional<CallTensor>& tensor, int type, std::initializer_list<int64_t> shape) {
    // -1: any length.
    return tensor && tensor->type == type && std::equal(tensor->shape.begin(), tensor->shape.end(), shape.begin(),
                                                        shape.end(), [](int64_t have, int64_t want) {
                                                            // A free dimension still has to be at least 1, so a
                                                            // call with no tokens or no frames is refused.
                                                            return want < 0 ? have > 0 : have == want;
                                                        });
}

} // namespace

// One lane's caches in the step form's layouts: per layer the keys as [head, channel, position]
// and the values as [head, position, channel]; the tensors over them and over the laid-out cross.
struct WhisperStepDecoder::Buffers {
    // Both stay empty until the lane's first call and then hold layers * context * width floats
    // each. selfViews point into them, so they must not be resized while those views exist.
    std::vector<float> keys;
    std::vector<float> values;
    // One layer's cross keys or values as the engine wrote them, kept while the engine's tensor is
    // rewritten in place.
    std::vector<float> scratch;
    // The rows of logits a replayed decode answers with, zeros but for the token chosen: two in
    // turn, so that the engine's last answer stays as it was while the next is written.
    std::array<std::vector<float>, 2> chosenRows;
    // The token set in each of the rows, or -1 for none.
    std::array<int32_t, 2> chosen{-1, -1};
    std::size_t nextRow = 0;
    // Two views a layer: keys at 2 * layer, values at 2 * layer + 1. The self views lie over the
    // vectors above, the cross views over the engine's own tensors.
    std::vector<OrtValue*> selfViews;
    std::vector<OrtValue*> crossViews;
    const OrtApi* api = nullptr;

    // Frees the handles only; the floats under them belong to the vectors or to the engine. The
    // emptied list also tells run that the views have to be made anew.
    void release(std::vector<OrtValue*>& views) const {
        for (OrtValue* view : views)
            if (view) api->ReleaseValue(view);
        views.clear();
    }
    // The body runs before the members are destroyed, so the views go before the memory they lie
    // over.
    ~Buffers() {
        if (!api) return;
        release(crossViews);
        release(selfViews);
    }
};

WhisperStepDecoder::WhisperStepDecoder(OrtSession* step, std::vector<OrtSession*> standIns, Shape shape, int lanes,
                                       std::optional<WhisperDecodeLoop::Vocabulary> vocabulary)
    : m_step(step)
    , m_shape(shape)
    , m_vocabulary(std::move(vocabulary)) {
    const OrtApi* api = OnnxSessionTuning::ortApi();
    if (api) api->CreateCpuMemoryInfo(0, 0, &m_memory);
    // The order set here is what step relies on by index. Inputs are tokens, offset, then four a
    // layer; outputs are logits, attention, then two a layer. Layer 1 thus has inputs 6 to 9 and
    // outputs 4 and 5.
    m_inputNames = {"tokens", "offset"};
    m_outputNames = {"logits", "cross_attention_weights"};
    for (int layer = 0; layer < shape.layers; ++layer) {
        const std::string n = std::to_string(layer);
        m_inputNames.insert(m_inputNames.end(), {"self_k_" + n, "self_v_" + n, "cross_k_" + n, "cross_v_" + n});
        m_outputNames.insert(m_outputNames.end(), {"new_k_" + n, "new_v_" + n});
    }
    // The pointers are taken only once the name lists are complete: a list that grows moves its
    // strings, and pointers taken earlier would dangle.
    for (const std::string& name : m_inputNames)
        m_inputs.push_back(name.c_str());
    for (const std::string& name : m_outputNames)
        m_outputs.push_back(name.c_str());
    // At least one set of buffers is made, even for a lane count of 0 or less.
    for (int lane = 0; lane < std::max(lanes, 1); ++lane) {
        m_buffers.push_back(std::make_unique<Buffers>());
        m_buffers.back()->api = api;
    }
    // Comes last, because the callback uses the names, the buffers and the memory info made above.
    m_running.emplace(std::move(standIns), [this](const OnnxSessionTuning::RunCall& call) { return run(call); });
}

WhisperStepDecoder::~WhisperStepDecoder() {
    // The hook goes first, as its callback reads everything released below it. The buffers follow,
    // with the views they hold, and then the memory info and the session.
    m_running.reset();
    m_buffers.clear();
    if (const OrtApi* api = OnnxSessionTuning::ortApi(); api && m_memory) api->ReleaseMemoryInfo(m_memory);
    OnnxSessionTuning::release(m_step);
}

// A default Decoding has a cap of 0, which leaves the loop to the engine.
WhisperStepDecoder::Lane::Lane(const WhisperStepDecoder& decoder, std::size_t lane)
    : Lane(decoder, lane, Decoding{}) {}

WhisperStepDecoder::Lane::Lane(const WhisperStepDecoder& decoder, std::size_t lane, Decoding decoding)
    : m_decoder(&decoder)
    , m_lane(lane)
    , m_decoding(std::move(decoding))
    , m_outer(currentLane) {
    // Lanes nest: the one before is kept in m_outer and comes back on destruction. They therefore
    // have to end in reverse order, on the thread that made them.
    currentLane = this;
}

WhisperStepDecoder::Lane::~Lane() {
    currentLane = m_outer;
}

// Runs `count` tokens that stand at positions offset to offset + count - 1. The caller has to make
// sure that these fit the context and that the lane's self and cross views exist. The values put
// in `outputs` are the caller's to release, after a failure as well.
OrtStatus* WhisperStepDecoder::step(Buffers& buffers, const int64_t* tokens, int64_t count, int64_t offset,
                                     std::vector<OrtValue*>& outputs) const {
    const OrtApi* api = OnnxSessionTuning::ortApi();
    const auto fail = [&](const char* why) { return api->CreateStatus(ortFailure, why); };
    const int64_t layers = m_shape.layers;
    const int64_t width = m_shape.width;
    const int64_t context = m_shape.context;
    const int64_t heads = m_shape.heads;
    const int64_t channels = width / heads;
    std::vector<OrtValue*> fed(2, nullptr);
    const OwnedValues ownFed{api, fed};
    const std::array<int64_t, 2> tokensShape{1, count};
    const std::array<int64_t, 1> offsetShape{1};
    // A variable of its own, since the tensor made over it takes a non-const pointer. It and
    // `tokens` are wrapped, not copied, so both have to last until the run is over.
    int64_t at = offset;
    if (!succeeded(api, api->CreateTensorWithDataAsOrtValue(m_memory, const_cast<int64_t*>(tokens),
                                                            std::size_t(count) * sizeof(int64_t), tokensShape.data(),
                                                            2, int64Tensor, &fed[0])) ||
        !succeeded(api, api->CreateTensorWithDataAsOrtValue(m_memory, &at, sizeof(int64_t), offsetShape.data(), 1,
                                                            int64Tensor, &fed[1])))
        return fail("The decoder's step form could not take its tokens.");
    // The same order as m_inputNames: keys before values, self before cross.
    std::vector<const OrtValue*> inputs{fed[0], fed[1]};
    for (int64_t layer = 0; layer < layers; ++layer)
        inputs.insert(inputs.end(), {buffers.selfViews[2 * layer], buffers.selfViews[2 * layer + 1],
                                     buffers.crossViews[2 * layer], buffers.crossViews[2 * layer + 1]});
    if (OrtStatus* status = OnnxSessionTuning::runStraight({m_step, m_inputs.data(), inputs.data(), inputs.size(),
                                                            m_outputs.data(), m_outputs.size(), outputs.data()}))
        return status;
    // Counts runs that succeeded, whether the engine's call or our own loop asked for them.
    m_calls.fetch_add(1);

    // The step's own keys and values go into the caches at the offset.
    for (int64_t layer = 0; layer < layers; ++layer) {
        // Written only after the run, which reads these same caches in place through selfViews.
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
                    // With 2 heads of 3 channels, a context of 10, offset 4, t = 1, h = 1 and c =
                    // 2, the source is element 5 of the token's row. The key goes to (1 * 3 + 2) *
                    // 10 + 5 = 55 and the value to (1 * 10 + 5) * 3 + 2 = 47.
                    layerKeys[(h * channels + c) * context + offset + t] = k[h * channels + c];
                    layerValues[(h * context + offset + t) * channels + c] = v[h * channels + c];
                }
        }
    }
    return nullptr;
}

// Runs the start sequence, then the complete decode, before the engine gets its first answer.
// Needs m_vocabulary to be set, which run checks. `outputs` keeps the first step's logits and
// attention, with the last row of logits rewritten.
OrtStatus* WhisperStepDecoder::startDecode(const Lane& lane, Buffers& buffers, const int64_t* tokens, int64_t count,
                                           std::vector<OrtValue*>& outputs) const {
    const OrtApi* api = OnnxSessionTuning::ortApi();
    const auto fail = [&](const char* why) { return api->CreateStatus(ortFailure, why); };
    // Cleared first, so that a failure further down leaves no earlier decode to be replayed.
    lane.m_decoded.reset();
    lane.m_replaying = false;
    if (OrtStatus* status = step(buffers, tokens, count, 0, outputs)) return status;
    const std::optional<CallTensor> logits = callTensor(api, outputs[0]);
    const std::optional<CallTensor> attention = callTensor(api, outputs[1]);
    if (!hasShape(logits, floatTensor, {1, count, -1}) || !attention || attention->type != floatTensor ||
        attention->shape.size() != 4 || attention->shape[2] != count)
        return fail("The decoder's step form gave logits of another shape.");
    const int64_t vocabulary = logits->shape[2];
    auto* rows = static_cast<float*>(logits->data);
    lane.m_logitsWidth = vocabulary;
    // The first step's attention covers `count` positions, while each later step feeds one token,
    // hence the 1 in the third place. Both the steps and the replay are held to this shape.
    lane.m_attentionShape = {1, attention->shape[1], 1, attention->shape[3]};

    // One token run at its position. Each run writes over whatever the caches held there, so a
    // decode tried again from the start sequence needs no reset. Any failure becomes false, and
    // the status is released here.
    const WhisperDecodeLoop::Step stepOnce = [&](int32_t token, int64_t offset, WhisperDecodeLoop::StepOutput& out) {
        std::vector<OrtValue*> produced(m_outputs.size(), nullptr);
        const OwnedValues owned{api, produced};
        const int64_t one = token;
        if (OrtStatus* status = step(buffers, &one, 1, offset, produced)) {
            api->ReleaseStatus(status);
            return false;
        }
        const std::optional<CallTensor> next = callTensor(api, produced[0]);
        const std::optional<CallTensor> weights = callTensor(api, produced[1]);
        if (!hasShape(next, floatTensor, {1, 1, vocabulary}) || !weights || weights->type != floatTensor ||
            weights->shape != lane.m_attentionShape)
            return false;
        const auto* from = static_cast<const float*>(next->data);
        // Copied, because `owned` releases the tensors when this returns.
        out.logits.assign(from, from + vocabulary);
        const auto* weighed = static_cast<const float*>(weights->data);
        out.attention.assign(weighed, weighed + elementsOf(*weights));
        return true;
    };
    // The first row, the answer to the first token of the start sequence, gives the no-speech
    // probability; the last row gives the decode its first token. With 3 tokens and a vocabulary
    // of 10, the last row starts at element 20.
    const std::span<const float> first(rows, std::size_t(vocabulary));
    lane.m_decoded = WhisperDecodeLoop::decode(
        std::span<const float>(rows + (count - 1) * vocabulary, std::size_t(vocabulary)),
        WhisperDecodeLoop::noSpeechProbabilityOf(first, *m_vocabulary),
        std::span<const int64_t>(tokens, std::size_t(count)),
        lane.m_decoding.cap, int(m_shape.context), *m_vocabulary, lane.m_decoding.fallback, stepOnce);
    if (!lane.m_decoded) return fail("The decoder's step form failed in its own decode.");
    // The engine reads the last row: its one choice is the decode's first token.
    const WhisperDecodeLoop::Decoded& decoded = *lane.m_decoded;
    // Done only after the decode, which reads this very row through its span. A decode without
    // tokens makes the engine see the end of text at once.
    chooseOnly(rows + (count - 1) * vocabulary, vocabulary,
               decoded.tokens.empty() ? m_vocabulary->eot : decoded.tokens.front());
    // The engine feeds the first decoded token at this offset, so run subtracts it to find the
    // place in the decode. Replaying is switched on last, when everything it reads is in place.
    lane.m_start = std::size_t(count);
    lane.m_replaying = true;
    return nullptr;
}

OrtStatus* WhisperStepDecoder::run(const OnnxSessionTuning::RunCall& call) const {
    const OrtApi* api = OnnxSessionTuning::ortApi();
    const auto fail = [&](const char* why) { return api->CreateStatus(ortFailure, why); };
    const Lane* lane = currentLane;
    // Refuses a thread without a lane, a lane of another decoder, a lane number without buffers,
    // and a decoder that got no memory info.
    if (!lane || lane->m_decoder != this || lane->m_lane >= m_buffers.size() || !m_memory)
        return fail("The decoder's step form was called outside a lane of its own.");
    Buffers& buffers = *m_buffers[lane->m_lane];

    std::optional<CallTensor> tokens, keys, values, crossKeys, crossValues, offsetTensor;
    // Matched by name, so the order of the inputs does not matter. One that is absent stays empty
    // and fails the shape checks below.
    for (std::size_t i = 0; i < call.inputCount; ++i) {
        const std::string_view name = call.inputNames[i];
        std::optional<CallTensor> tensor = callTensor(api, call.inputs[i]);
        if (name == "tokens") {
            tokens = tensor;
        } else if (name == "offset") {
            offsetTensor = tensor;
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
    // Keeps step's cache writes in bounds. With a context of 448, 3 tokens fit at offset 445 but
    // not at 446.
    if (offset < 0 || offset + count > context) return fail("The decoder's step form was called past its context.");

    const std::size_t cache = std::size_t(layers * context * width);
    // Wraps the memory without copying it, or returns null. `count` here is a number of floats,
    // not of tokens.
    const auto view = [&](float* data, std::size_t count, const std::array<int64_t, 4>& shape) {
        OrtValue* made = nullptr;
        api->CreateTensorWithDataAsOrtValue(m_memory, data, count * sizeof(float), shape.data(), 4, floatTensor, &made);
        return made;
    };
    // Each layer's keys as [head, channel, position], its values as [head, position, channel]; the
    // views made whole before anything is written, so that nothing is left half made.
    const auto viewsOf = [&](std::vector<OrtValue*>& views, float* keysAt, float* valuesAt, int64_t positions,
                             std::size_t layerSize) {
        // Releases the handles of the layout before. A view that could not be made is kept as
        // null, so the search at the end finds it and release skips it.
        buffers.release(views);
        for (int64_t layer = 0; layer < layers; ++layer)
            for (OrtValue* made : {view(keysAt + layer * layerSize, layerSize, {1, heads, channels, positions}),
                                   view(valuesAt + layer * layerSize, layerSize, {1, heads, positions, channels})})
                views.push_back(made);
        return std::find(views.begin(), views.end(), nullptr) == views.end();
    };
    // True on the lane's first call, and again after a failure, which leaves the list empty. The
    // zeros give the positions not yet written a finite value.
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
    // Only a start may bring caches of the engine's own, whose contents are not read. From then on
    // the engine has to hand back the very buffers it was given, which are told by their
    // addresses.
    if (offset == 0) {
        // A piece starts: its cross keys and values laid out once, where the engine keeps them.
        if (lane->m_laidOut != crossK) {
            // The layout overwrites the engine's tensor, so doing it twice would scramble it; the
            // address kept in the lane prevents that when the piece starts a second time. The
            // views are made first, so a failure there leaves the tensor as it was.
            const int64_t layerSize = frames * width;
            if (!viewsOf(buffers.crossViews, crossK, crossV, frames, std::size_t(layerSize))) {
                buffers.release(buffers.crossViews);
                return fail("The decoder's step form could not lay out the cross keys.");
            }
            buffers.scratch.resize(std::size_t(layerSize));
            for (int64_t layer = 0; layer < layers; ++layer) {
                for (const bool isKeys : {true, false}) {
                    float* data = (isKeys ? crossK : crossV) + layer * layerSize;
                    // The new order writes to places not yet read, so the layer is read from a
                    // copy.
                    std::memcpy(buffers.scratch.data(), data, std::size_t(layerSize) * sizeof(float));
                    // With 2 heads of 3 channels and 5 frames, t = 2, h = 1 and c = 2 read element
                    // 17 of the copy. As a key it goes to (1 * 3 + 2) * 5 + 2 = 27, as a value to
                    // (1 * 5 + 2) * 3 + 2 = 23.
                    for (int64_t t = 0; t < frames; ++t) {
                        const float* row = buffers.scratch.data() + t * width;
                        for (int64_t h = 0; h < heads; ++h)
                            for (int64_t c = 0; c < channels; ++c)
                                data[isKeys ? (h * channels + c) * frames + t : (h * frames + t) * channels + c] =
                                    row[h * channels + c];
                    }
                }
            }
            // Set only when every layer is laid out. A new Lane starts with null, so a new piece
            // is laid out even if the engine reuses the same address.
            lane->m_laidOut = crossK;
        }
        // The caches need no clearing: what lies at or past the offset is masked, and any finite
        // value there weighs exactly nothing.
    } else if (lane->m_laidOut != crossK || keys->data != buffers.keys.data() ||
               values->data != buffers.values.data()) {
        return fail("The decoder's step form was handed caches that are not its own.");
    }

    // Whatever the engine does not ask for is released by `owned` on return.
    std::vector<OrtValue*> outputs(m_outputs.size(), nullptr);
    const OwnedValues owned{api, outputs};
    const auto* fed = static_cast<const int64_t*>(tokens->data);
    const WhisperDecodeLoop::Decoded* decoded = lane->m_decoded ? &*lane->m_decoded : nullptr;
    // The place in the decode of the token being fed: with a start sequence of 4, offset 4 is
    // token 0 and offset 6 is token 2. It is signed, so an offset before the start gives a
    // negative number, not a huge one.
    const auto replayed = int64_t(offset) - int64_t(lane->m_start);
    if (m_vocabulary && lane->m_decoding.cap > 0 && offset == 0 && count > 1) {
        // The piece's first step, after its start sequence (a single start of transcript asks for
        // the language).
        if (OrtStatus* status = startDecode(*lane, buffers, fed, count, outputs)) return status;
    } else if (lane->m_replaying && decoded && count == 1 && replayed >= 0 &&
               std::size_t(replayed) < decoded->tokens.size() && fed[0] == decoded->tokens[std::size_t(replayed)]) {
        // After the decode's last token the text ends: a decode our cap stopped is one the engine's
        // own cap stops at the same length, and the caches may hold a later decode's tokens.
        const auto at = std::size_t(replayed);
        // The engine feeds token `at` and wants the one after it. For a decode of {50, 60} after 4
        // start tokens, the call at offset 4 is answered with 60 and the call at offset 5 with the
        // end of text. The model is not run for either.
        const int64_t vocabulary = lane->m_logitsWidth;
        const std::size_t k = std::exchange(buffers.nextRow, 1 - buffers.nextRow);
        std::vector<float>& row = buffers.chosenRows[k];
        // On first use, or when the width changes, the row is zeroed whole, and the choice
        // remembered for it no longer counts.
        if (row.size() != std::size_t(vocabulary)) {
            row.assign(std::size_t(vocabulary), 0.0F);
            buffers.chosen[k] = -1;
        }
        const int32_t next = at + 1 < decoded->tokens.size() ? decoded->tokens[at + 1] : m_vocabulary->eot;
        chooseOnly(row, buffers.chosen[k], next);
        const std::array<int64_t, 3> rowShape{1, 1, vocabulary};
        // Views: the rows are the lane's, the cross-attention is the decode's, both outlive the piece.
        auto* weights = const_cast<float*>(decoded->attention[at].data());
        if (!succeeded(api, api->CreateTensorWithDataAsOrtValue(m_memory, row.data(), row.size() * sizeof(float),
                                                                rowShape.data(), 3, floatTensor, &outputs[0])) ||
            !succeeded(api, api->CreateTensorWithDataAsOrtValue(
                                m_memory, weights, decoded->attention[at].size() * sizeof(float),
                                lane->m_attentionShape.data(), lane->m_attentionShape.size(), floatTensor,
                                &outputs[1])))
            return fail("The decoder's step form could not answer from its decode.");
    } else {
        // The engine's own loop, or past what ours decoded.
        lane->m_replaying = false;
        // Replaying is off from here until the next startDecode, so a decode once left is not
        // taken up again halfway.
        if (OrtStatus* status = step(buffers, fed, count, offset, outputs)) return status;
    }

    // The engine's outputs: the step form's logits and cross-attention, and our caches, which it
    // only hands back.
    std::vector<OrtValue*> answers(call.outputCount, nullptr);
    // The shape is the one the engine expects, but the floats under it are in the step form's
    // layout. That works because only the address and the shape are checked when the caches come
    // back.
    const auto cacheOver = [&](float* data) { return view(data, cache, {layers, 1, context, width}); };
    bool ok = true;
    // Gathered apart from call.outputs, so that a failure hands on nothing. Logits and attention
    // are moved out of `outputs`; an unknown name, or one of these two asked for twice, stays null
    // and ends the loop.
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
        // Values moved into `answers` are no longer covered by `owned`, so they have to be
        // released here.
        for (OrtValue* answer : answers)
            if (answer) api->ReleaseValue(answer);
        return fail("The decoder's step form was asked for an output it does not give.");
    }
    // From here the values are the caller's to release. The cache values are mere views, so
    // releasing them leaves the lane's buffers intact.
    std::copy(answers.begin(), answers.end(), call.outputs);
    return nullptr;
}

} // namespace sorvel::whisper

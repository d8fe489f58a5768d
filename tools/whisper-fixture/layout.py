"""What the random fixture and the converter of real models share: the encoder metadata
sherpa-onnx 1.13.4 reads, saving a graph, the int8 rewrite and the decoder's weightless
stand-in. Each brings its own tokens: the fixture its layout, the converter the model's files
(special_tokens.py)."""

import os
import sys

import numpy as np
import onnx
from onnx import external_data_helper, helper, numpy_helper


def metadata(args, vocab, model_type="whisper-sorvel-fixture", alignment_heads=None,
             non_speech_tokens="1,2", blank_id=0):
    """args names the dimensions (n_mels, n_state, n_head, n_audio_layer, n_text_ctx,
    n_text_layer); vocab the token ids (eot, sot, languages with their language_codes in the same
    order, translate, transcribe, sot_lm, sot_prev, no_speech, no_timestamps, size);
    alignment_heads lists (layer, head) pairs, by default every head of the last decoder layer."""
    if alignment_heads is None:
        alignment_heads = [(args.n_text_layer - 1, h) for h in range(args.n_head)]
    return {
        "model_type": model_type,
        "version": "1",
        "maintainer": "sorvel",
        "n_mels": args.n_mels,
        "n_audio_ctx": 1500,
        "n_audio_state": args.n_state,
        "n_audio_head": args.n_head,
        "n_audio_layer": args.n_audio_layer,
        "n_vocab": vocab.size,
        "n_text_ctx": args.n_text_ctx,
        "n_text_state": args.n_state,
        "n_text_head": args.n_head,
        "n_text_layer": args.n_text_layer,
        "sot_sequence": f"{vocab.sot},{vocab.languages[0]},{vocab.transcribe}",
        "all_language_tokens": ",".join(map(str, vocab.languages)),
        "all_language_codes": ",".join(vocab.language_codes),
        "sot": vocab.sot,
        "sot_index": 0,
        "eot": vocab.eot,
        "blank_id": blank_id,
        "is_multilingual": 1,
        "no_speech": vocab.no_speech,
        "non_speech_tokens": non_speech_tokens,
        "transcribe": vocab.transcribe,
        "translate": vocab.translate,
        "sot_prev": vocab.sot_prev,
        "sot_lm": vocab.sot_lm,
        "no_timestamps": vocab.no_timestamps,
        "n_alignment_heads": len(alignment_heads),
        "alignment_heads": ",".join(f"{layer}:{head}" for layer, head in alignment_heads),
    }


# A protobuf file holds at most 2 GB; bigger weights go to one data file beside the graph, as
# the official export's large models do ("encoder.onnx" + "encoder.weights").
EXTERNAL_DATA_ABOVE = 1 << 30


def save(model, path, external, pending=None):
    """Writes the graph at path, its weights inline or, when external or too big for one file,
    in <stem>.weights beside it. pending gives the arrays of the initializers that hold no data
    yet (name: a function returning the array): each is made as it is written and let go after,
    so the graph's weights are never all in memory at once when they go to the weights file."""
    pending = pending or {}
    tensors = model.graph.initializer
    if not (external or sum(_size(t) for t in tensors) > EXTERNAL_DATA_ABOVE):
        for tensor in tensors:
            _fill(tensor, pending)
        onnx.checker.check_model(model)
        onnx.save(model, path)
        return
    folder = os.path.dirname(os.path.abspath(path))
    location = os.path.splitext(os.path.basename(path))[0] + ".weights"
    open(os.path.join(folder, location), "wb").close()
    # Tensor by tensor what onnx.save_model(save_as_external_data=True, size_threshold=1024) does
    # for the whole model at once, to the same bytes.
    for tensor in tensors:
        _fill(tensor, pending)
        if tensor.HasField("raw_data") and sys.getsizeof(tensor.raw_data) >= 1024:
            external_data_helper.set_external_data(tensor, location)
            external_data_helper.save_external_data(tensor, folder)
            tensor.ClearField("raw_data")
    onnx.save(model, path)
    onnx.checker.check_model(path)


def _size(tensor):
    if tensor.raw_data:
        return len(tensor.raw_data)
    count = int(np.prod(tensor.dims, dtype=np.int64))
    kind = getattr(helper, "tensor_dtype_to_np_dtype", None)  # onnx 1.13 on; Debian's 1.12 has the table
    return count * np.dtype(kind(tensor.data_type) if kind else onnx.mapping.TENSOR_TYPE_TO_NP_TYPE[tensor.data_type]).itemsize


def _array(tensor, pending):
    make = pending.get(tensor.name)
    if make is None:
        return numpy_helper.to_array(tensor)
    array = make()
    if list(array.shape) != list(tensor.dims):
        raise ValueError(f"{tensor.name}: {array.shape} made for a tensor of {list(tensor.dims)}")
    return array


def _fill(tensor, pending):
    if tensor.name in pending and not tensor.raw_data:
        tensor.raw_data = np.ascontiguousarray(_array(tensor, pending)).tobytes()


# The output projection's int8 blocks: a scale per 32 values of a token's row, the activation
# quantised per block as well (MatMulNBits' accuracy level 4), as whisper.cpp's q8_0 keeps them.
PROJECTION_BLOCK = 32


def quantize_matmuls(model, pending=None, per_column=False):
    """Rewrites in place every MatMul whose second input is a constant 2-D float weight into
    the form of onnxruntime's dynamic quantisation, which onnxruntime fuses when it loads the
    model: DynamicQuantizeLinear on the activation, MatMulInteger with the weight as int8
    (symmetric, one scale per tensor, or per output column where per_column is set), Cast to
    float, and Mul by the product of both scales.
    An activation that feeds several such MatMuls is quantised once. The decoder's output
    projection, the token embedding E times the transposed activation (E is MatMul's first
    input, so one copy of it serves the lookup too), becomes onnxruntime's MatMulNBits over an
    int8 copy of E in blocks (PROJECTION_BLOCK), since one scale for the whole product loses the
    few logits that decide a token; E itself stays for the lookup. pending is
    save's: each weight is made, quantised and let go in turn; the weights left as they are
    stay pending."""
    pending = pending or {}
    graph = model.graph
    weights = {t.name: t for t in graph.initializer}
    made_by = {output: node for node in graph.node for output in node.output}
    quantized_weights = {}
    quantized_inputs = {}
    added = []
    nodes = []

    def int8(name, array):
        if per_column:
            step = np.abs(array).max(axis=0) / 127
            step[step == 0] = 1.0
        else:
            step = float(np.abs(array).max()) / 127 or 1.0
        values = np.clip(np.round(array / step), -127, 127).astype(np.int8)
        scale = np.asarray(step)
        names = (name + "_quantized", name + "_scale", name + "_zero_point")
        added.extend([numpy_helper.from_array(values, names[0]),
                      numpy_helper.from_array(scale.astype(np.float32), names[1]),
                      numpy_helper.from_array(np.zeros(scale.shape, dtype=np.int8), names[2])])
        return names

    def quantized_input(activation):
        if activation not in quantized_inputs:
            names = (activation + "_quantized", activation + "_scale", activation + "_zero_point")
            nodes.append(helper.make_node("DynamicQuantizeLinear", [activation], list(names),
                                          name=activation + "_QuantizeLinear"))
            quantized_inputs[activation] = names
        return quantized_inputs[activation]

    def product(base, activation, w_values, w_scale, w_zero, output):
        a_values, a_scale, a_zero = quantized_input(activation)
        return [
            helper.make_node("Mul", [a_scale, w_scale], [base + "_scales"], name=base + "_scales_mul"),
            helper.make_node("MatMulInteger", [a_values, w_values, a_zero, w_zero],
                             [base + "_integer"], name=base + "_quant"),
            helper.make_node("Cast", [base + "_integer"], [base + "_float"],
                             to=onnx.TensorProto.FLOAT, name=base + "_cast"),
            helper.make_node("Mul", [base + "_float", base + "_scales"], [output], name=base + "_output_mul"),
        ]

    def projection(base, embedding):
        """The embedding's rows as MatMulNBits reads them: blocks of PROJECTION_BLOCK values, each
        int8 with a scale of its own, stored as unsigned bytes about the default zero point 128."""
        tokens, width = embedding.shape
        blocks = embedding.reshape(tokens, width // PROJECTION_BLOCK, PROJECTION_BLOCK)
        scales = np.abs(blocks).max(axis=2) / 127
        scales[scales == 0] = 1.0
        values = np.clip(np.round(blocks / scales[..., None]), -127, 127) + 128
        names = (base + "_blocks", base + "_block_scales")
        added.extend([numpy_helper.from_array(values.astype(np.uint8), names[0]),
                      numpy_helper.from_array(scales.astype(np.float32).reshape(-1), names[1])])
        return names

    def projected(node):
        """The activation a projection by its first input transposes, or nothing."""
        if node.op_type != "MatMul":
            return None
        weight = weights.get(node.input[0])
        turned = made_by.get(node.input[1])
        if (weight is None or weight.data_type != onnx.TensorProto.FLOAT or len(weight.dims) != 2
                or turned is None or turned.op_type != "Transpose"):
            return None
        perm = next((list(a.ints) for a in turned.attribute if a.name == "perm"), None)
        return turned.input[0] if perm == [0, 2, 1] else None

    for node in graph.node:
        activation = projected(node)
        if activation is not None:
            embedding = weights[node.input[0]]
            base = node.name or node.output[0]
            nodes.append(helper.make_node("MatMulNBits", [activation, *projection(base, _array(embedding, pending))],
                                          [base + "_rows"], domain="com.microsoft", K=int(embedding.dims[1]),
                                          N=int(embedding.dims[0]), bits=8, block_size=PROJECTION_BLOCK,
                                          accuracy_level=4, name=base + "_quant"))
            nodes.append(helper.make_node("Transpose", [base + "_rows"], list(node.output), perm=[0, 2, 1],
                                          name=base + "_turned"))
            continue
        weight = weights.get(node.input[1]) if node.op_type == "MatMul" else None
        if weight is None or weight.data_type != onnx.TensorProto.FLOAT or len(weight.dims) != 2:
            nodes.append(node)
            continue
        if weight.name not in quantized_weights:
            quantized_weights[weight.name] = int8(weight.name, _array(weight, pending))
        nodes += product(node.name or node.output[0], node.input[0], *quantized_weights[weight.name], node.output[0])
    # A transposed activation only the projection read goes with it.
    used = {name for node in nodes for name in node.input} | {o.name for o in graph.output}
    nodes = [node for node in nodes if node.op_type != "Transpose" or any(o in used for o in node.output)]
    del graph.node[:]
    graph.node.extend(nodes)
    used = {name for node in nodes for name in node.input}
    kept = [t for t in graph.initializer if t.name in used]
    del graph.initializer[:]
    graph.initializer.extend(kept + added)
    if any(node.domain == "com.microsoft" for node in nodes) and not any(
            o.domain == "com.microsoft" for o in model.opset_import):
        model.opset_import.append(helper.make_opsetid("com.microsoft", 1))


def stand_in(decoder, n_vocab, n_alignment_heads):
    """decoder-calls.onnx: a weightless graph with the decoder's inputs and outputs, for the engine
    to load and take the names from in a folder that has the step form. The application answers
    every call of it, so its outputs are only zeros of the right shapes and the caches as given."""
    def ints(name, values):
        initializers.append(numpy_helper.from_array(np.array(values, dtype=np.int64), name))
        return name

    def part(shape, start):
        return helper.make_node("Slice", [shape, ints(f"from_{shape}_{start}", [start]),
                                          ints(f"to_{shape}_{start}", [start + 1])], [f"{shape}_{start}"])

    initializers = []
    zero = helper.make_tensor("zero", onnx.TensorProto.FLOAT, [1], [0.0])
    nodes = [
        helper.make_node("Shape", ["tokens"], ["tokens_shape"]),
        helper.make_node("Shape", ["n_layer_cross_k"], ["cross_shape"]),
        part("tokens_shape", 0), part("tokens_shape", 1), part("cross_shape", 2),
        helper.make_node("Concat", ["tokens_shape", ints("vocab", [n_vocab])], ["logits_shape"], axis=0),
        helper.make_node("ConstantOfShape", ["logits_shape"], ["logits"], value=zero),
        helper.make_node("Identity", ["in_n_layer_self_k_cache"], ["out_n_layer_self_k_cache"]),
        helper.make_node("Identity", ["in_n_layer_self_v_cache"], ["out_n_layer_self_v_cache"]),
        helper.make_node("Concat", ["tokens_shape_0", ints("heads", [n_alignment_heads]), "tokens_shape_1",
                                    "cross_shape_2"], ["weights_shape"], axis=0),
        helper.make_node("ConstantOfShape", ["weights_shape"], ["cross_attention_weights"], value=zero),
    ]
    graph = helper.make_graph(nodes, "whisper", list(decoder.graph.input), list(decoder.graph.output), initializers)
    model = helper.make_model(graph, opset_imports=list(decoder.opset_import),
                              producer_name=decoder.producer_name, producer_version=decoder.producer_version)
    model.ir_version = decoder.ir_version
    return model

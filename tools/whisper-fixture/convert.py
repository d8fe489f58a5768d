#!/usr/bin/python3
"""Writes a real multilingual Whisper model, as the hub gives it (model.safetensors, config.json,
generation_config.json, tokenizer.json), in the layout sherpa-onnx 1.13.4 loads: the graphs
generate.py writes for the fixture, carrying the real weights and tokenizer.

Output folder: encoder.onnx and decoder.onnx and/or encoder.int8.onnx and decoder.int8.onnx,
the decoder's step form beside each decoder (decoder-steps.onnx, decoder-steps.int8.onnx) with
the weightless stand-in the engine loads in its place (decoder-calls.onnx), tokens.txt and
tokenizer.json. The graphs are built node by node with python3-onnx from the weights read with
numpy, so neither torch nor the transformers package is needed. The special tokens, languages and
alignment heads come from the model's own files, which must agree; the weights are read and
written one tensor at a time, so the largest models convert in a few GB.
"""

import argparse
import base64
import functools
import json
import os
import shutil
import types

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

import special_tokens
from safetensors_file import SafeTensors
from layout import metadata, quantize_matmuls, save, stand_in
from special_tokens import byte_unicode_table

OPSET = 17  # LayerNormalization


class Graph:
    """A graph under construction: nodes, constants and unique names. The model's weights stay in
    the safetensors file until the graph is saved: their initializers are pending, each with the
    function that makes its array."""

    def __init__(self, weights):
        self.weights = weights
        self.nodes = []
        self.initializers = {}
        self.pending = {}
        self.count = 0

    def name(self, hint):
        self.count += 1
        return f"{hint}_{self.count}"

    def constant(self, name, array):
        if name not in self.initializers:
            self.initializers[name] = numpy_helper.from_array(np.ascontiguousarray(array), name)
        return name

    def weight(self, name, shape, make):
        """A constant whose array make gives when the graph is written."""
        if name not in self.initializers:
            tensor = onnx.TensorProto()
            tensor.name = name
            tensor.data_type = TensorProto.FLOAT
            tensor.dims.extend(shape)
            self.initializers[name] = tensor
            self.pending[name] = make
        return name

    def stored(self, name, source=None):
        """One of the model's weights as it is stored, under name."""
        source = source or name
        return self.weight(name, self.weights.shape(source), functools.partial(scaled, self.weights, source))

    def ints(self, values):
        return self.constant("i64_" + "_".join(str(v) for v in values).replace("-", "m"),
                             np.array(values, dtype=np.int64))

    def scalar(self, value):
        return self.constant(f"f32_{value}".replace("-", "m").replace(".", "p"),
                             np.array(value, dtype=np.float32))

    def op(self, kind, inputs, hint=None, outputs=1, **attributes):
        names = [self.name(hint or kind) for _ in range(outputs)]
        self.nodes.append(helper.make_node(kind, inputs, names, name=names[0], **attributes))
        return names[0] if outputs == 1 else names

    def linear(self, x, prefix, scale=1.0):
        """x times the weight (stored transposed so the int8 rewrite finds a constant MatMul),
        plus the bias when the layer has one; scale folds attention's 1/sqrt(d) into the query."""
        rows, columns = self.weights.shape(prefix + ".weight")
        weight = self.weight(prefix + ".weight", [columns, rows],
                             functools.partial(scaled, self.weights, prefix + ".weight", scale, True))
        y = self.op("MatMul", [x, weight], prefix)
        if prefix + ".bias" in self.weights:
            bias = self.weight(prefix + ".bias", self.weights.shape(prefix + ".bias"),
                               functools.partial(scaled, self.weights, prefix + ".bias", scale))
            y = self.op("Add", [y, bias], prefix + ".add")
        return y

    def layer_norm(self, x, prefix):
        return self.op("LayerNormalization",
                       [x, self.stored(prefix + ".weight"), self.stored(prefix + ".bias")],
                       prefix, axis=-1, epsilon=1e-5)

    def gelu(self, x):
        # Exact GELU, as Whisper's: opset 17 has no Gelu, and onnxruntime fuses this form.
        inner = self.op("Erf", [self.op("Mul", [x, self.scalar(0.7071067811865476)])])
        half = self.op("Mul", [x, self.scalar(0.5)])
        return self.op("Mul", [half, self.op("Add", [inner, self.scalar(1.0)])], "gelu")

    def heads(self, x, n_head, keys=False):
        """(N, T, d) into (N, H, T, d/H), or (N, H, d/H, T) for keys."""
        split = self.op("Reshape", [x, self.ints([0, 0, n_head, -1])])
        return self.op("Transpose", [split], perm=[0, 2, 3, 1] if keys else [0, 2, 1, 3])

    def attention(self, q, k, v, n_head, mask=None):
        """Softmax attention of heads already split; the weights are returned too."""
        scores = self.op("MatMul", [q, k], "scores")
        if mask is not None:
            scores = self.op("Add", [scores, mask])
        weights = self.op("Softmax", [scores], "weights", axis=-1)
        return self.merge_heads(self.op("MatMul", [weights, v])), weights

    def merge_heads(self, x):
        """(N, H, T, d/H) back into (N, T, d)."""
        return self.op("Reshape", [self.op("Transpose", [x], perm=[0, 2, 1, 3]), self.ints([0, 0, -1])])

    def self_attention(self, h, prefix, n_head, scale):
        q = self.heads(self.linear(h, prefix + ".q_proj", scale), n_head)
        k = self.heads(self.linear(h, prefix + ".k_proj"), n_head, keys=True)
        v = self.heads(self.linear(h, prefix + ".v_proj"), n_head)
        return self.attention(q, k, v, n_head)[0]

    def feed_forward(self, x, prefix):
        h = self.layer_norm(x, prefix + ".final_layer_norm")
        h = self.linear(self.gelu(self.linear(h, prefix + ".fc1")), prefix + ".fc2")
        return self.op("Add", [x, h], "residual")

    def stack(self, tensors):
        return self.op("Concat", [self.op("Unsqueeze", [t, self.ints([0])]) for t in tensors], "stack", axis=0)

    def model(self, inputs, outputs, meta):
        graph = helper.make_graph(self.nodes, "whisper", inputs, outputs, list(self.initializers.values()))
        model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", OPSET)],
                                  producer_name="sorvel-whisper-convert", producer_version="1")
        model.ir_version = 8
        for key, value in meta.items():
            entry = model.metadata_props.add()
            entry.key = key
            entry.value = str(value)
        return model, self.pending


def scaled(weights, name, scale=1.0, transpose=False):
    """A weight read from the file, transposed and scaled when asked."""
    array = weights[name]
    if transpose:
        array = array.T
    return (array * scale).astype(np.float32) if scale != 1.0 or transpose else array


def float_input(name, shape):
    return helper.make_tensor_value_info(name, TensorProto.FLOAT, shape)


def encoder(weights, config, meta):
    g = Graph(weights)
    d, n_head = config["d_model"], config["encoder_attention_heads"]
    scale = (d // n_head) ** -0.5
    x = g.op("Conv", ["mel", g.stored("conv1.weight", "model.encoder.conv1.weight"),
                      g.stored("conv1.bias", "model.encoder.conv1.bias")], pads=[1, 1])
    x = g.gelu(x)
    x = g.op("Conv", [x, g.stored("conv2.weight", "model.encoder.conv2.weight"),
                      g.stored("conv2.bias", "model.encoder.conv2.bias")], pads=[1, 1], strides=[2])
    x = g.op("Transpose", [g.gelu(x)], perm=[0, 2, 1])
    # The engine sends fewer than 3000 frames for short audio: the positions are as many as frames.
    frames = g.op("Slice", [g.op("Shape", [x]), g.ints([1]), g.ints([2])])
    table = g.stored("positions", "model.encoder.embed_positions.weight")
    x = g.op("Add", [x, g.op("Slice", [table, g.ints([0]), frames, g.ints([0])])])
    for i in range(config["encoder_layers"]):
        prefix = f"model.encoder.layers.{i}"
        h = g.layer_norm(x, prefix + ".self_attn_layer_norm")
        x = g.op("Add", [x, g.linear(g.self_attention(h, prefix + ".self_attn", n_head, scale),
                                     prefix + ".self_attn.out_proj")])
        x = g.feed_forward(x, prefix)
    x = g.layer_norm(x, "model.encoder.layer_norm")
    layers = range(config["decoder_layers"])
    cross_k = g.stack([g.linear(x, f"model.decoder.layers.{i}.encoder_attn.k_proj") for i in layers])
    cross_v = g.stack([g.linear(x, f"model.decoder.layers.{i}.encoder_attn.v_proj") for i in layers])
    g.nodes.append(helper.make_node("Identity", [cross_k], ["n_layer_cross_k"]))
    g.nodes.append(helper.make_node("Identity", [cross_v], ["n_layer_cross_v"]))
    cross = ["n_layer", "n_audio", "T_audio", d]
    return g.model([float_input("mel", ["n_audio", config["num_mel_bins"], "T"])],
                   [float_input("n_layer_cross_k", cross), float_input("n_layer_cross_v", cross)], meta)


class DecoderForm:
    """What differs between the two forms of the decoder: how self-attention reaches the keys
    and values of the earlier tokens, where the cross keys and values come from, and the graph's
    inputs and outputs. decoder() builds the rest, the same for both."""

    def __init__(self, g, config, alignment_heads):
        self.g = g
        self.d, self.n_head = config["d_model"], config["decoder_attention_heads"]
        self.n_ctx, self.n_layer = config["max_target_positions"], config["decoder_layers"]
        self.scale = (self.d // self.n_head) ** -0.5
        self.vocab = config["vocab_size"]
        self.n_alignment = len(alignment_heads)

    def query(self, h, prefix):
        return self.g.heads(self.g.linear(h, prefix + ".self_attn.q_proj", self.scale), self.n_head)

    def cross_attention_weights(self, alignment):
        return self.g.op("Concat", alignment, axis=1) if len(alignment) > 1 else alignment[0]


class CacheForm(DecoderForm):
    """The decoder the engine runs: the whole self-attention caches in and out again, the cross
    keys and values of all layers stacked."""

    def prepare(self, positions, count, steps):
        g = self.g
        # Keys past the token's own position are masked; the cache holds zeros there.
        key_positions = g.constant("key_positions", np.arange(self.n_ctx, dtype=np.int64))
        future = g.op("Greater", [key_positions, g.op("Unsqueeze", [positions, g.ints([1])])])
        self.mask = g.op("Where", [future, g.scalar(-1e9), g.scalar(0.0)], "mask")
        self.after = g.op("Add", ["offset", count])
        self.k_caches, self.v_caches = [], []

    def begin(self, i):
        self.layer = self.g.ints([i])

    def self_attention(self, h, prefix):
        g = self.g
        caches = []
        for name, projection in (("in_n_layer_self_k_cache", ".self_attn.k_proj"),
                                 ("in_n_layer_self_v_cache", ".self_attn.v_proj")):
            cache = g.op("Squeeze", [g.op("Gather", [name, self.layer], axis=0), g.ints([0])])
            before = g.op("Slice", [cache, g.ints([0]), "offset", g.ints([1])])
            rest = g.op("Slice", [cache, self.after, g.ints([self.n_ctx]), g.ints([1])])
            caches.append(g.op("Concat", [before, g.linear(h, prefix + projection), rest], "cache", axis=1))
        self.k_caches.append(caches[0])
        self.v_caches.append(caches[1])
        q = self.query(h, prefix)
        keys, values = g.heads(caches[0], self.n_head, keys=True), g.heads(caches[1], self.n_head)
        return g.attention(q, keys, values, self.n_head, self.mask)[0]

    def cross(self):
        g = self.g
        cross_k = g.op("Squeeze", [g.op("Gather", ["n_layer_cross_k", self.layer], axis=0), g.ints([0])])
        cross_v = g.op("Squeeze", [g.op("Gather", ["n_layer_cross_v", self.layer], axis=0), g.ints([0])])
        return g.heads(cross_k, self.n_head, keys=True), g.heads(cross_v, self.n_head)

    def outputs(self, logits, alignment):
        return [("logits", logits),
                ("out_n_layer_self_k_cache", self.g.stack(self.k_caches)),
                ("out_n_layer_self_v_cache", self.g.stack(self.v_caches)),
                ("cross_attention_weights", self.cross_attention_weights(alignment))]

    def interface(self):
        cache = [self.n_layer, "n_audio", self.n_ctx, self.d]
        cross = [self.n_layer, "n_audio", "T_audio", self.d]
        inputs = [helper.make_tensor_value_info("tokens", TensorProto.INT64, ["n_audio", "n_tokens"]),
                  float_input("in_n_layer_self_k_cache", cache), float_input("in_n_layer_self_v_cache", cache),
                  float_input("n_layer_cross_k", cross), float_input("n_layer_cross_v", cross),
                  helper.make_tensor_value_info("offset", TensorProto.INT64, [1])]
        outs = [float_input("logits", ["n_audio", "n_tokens", self.vocab]),
                float_input("out_n_layer_self_k_cache", cache), float_input("out_n_layer_self_v_cache", cache),
                float_input("cross_attention_weights", ["n_audio", self.n_alignment, "n_tokens", "T_audio"])]
        return inputs, outs


class StepForm(DecoderForm):
    """The step form the application runs in the engine's place: each layer's cache and cross
    keys and values come in apart, already split into heads as the products read them, and only
    the step's new keys and values go out, for the caller to write into its cache."""

    def prepare(self, positions, count, steps):
        g = self.g
        # The cache holds the positions before offset; from there on it is stale.
        key_positions = g.constant("key_positions", np.arange(self.n_ctx, dtype=np.int64))
        cached = g.op("Where", [g.op("Less", [key_positions, "offset"]), g.scalar(0.0), g.scalar(-1e9)])
        cached = g.op("Expand", [cached, g.op("Concat", [count, g.ints([self.n_ctx])], axis=0)])
        # Each new token sees itself and the new tokens before it.
        later = g.op("Greater", [g.op("Unsqueeze", [steps, g.ints([0])]), g.op("Unsqueeze", [steps, g.ints([1])])])
        new = g.op("Where", [later, g.scalar(-1e9), g.scalar(0.0)])
        # One softmax over the cache and the new tokens together, split back after.
        self.mask = g.op("Concat", [cached, new], "mask", axis=1)
        self.sizes = g.op("Concat", [g.ints([self.n_ctx]), count], axis=0)
        self.new = []

    def begin(self, i):
        self.layer = i

    def self_attention(self, h, prefix):
        g, n_head, i = self.g, self.n_head, self.layer
        k = g.linear(h, prefix + ".self_attn.k_proj")
        v = g.linear(h, prefix + ".self_attn.v_proj")
        self.new.append((k, v))
        q = self.query(h, prefix)
        scores = g.op("Concat", [g.op("MatMul", [q, f"self_k_{i}"], "scores"),
                                 g.op("MatMul", [q, g.heads(k, n_head, keys=True)], "scores")], axis=-1)
        weights = g.op("Softmax", [g.op("Add", [scores, self.mask])], "weights", axis=-1)
        cached, new = g.op("Split", [weights, self.sizes], outputs=2, axis=-1)
        mixed = g.op("Add", [g.op("MatMul", [cached, f"self_v_{i}"]), g.op("MatMul", [new, g.heads(v, n_head)])])
        return g.merge_heads(mixed)

    def cross(self):
        return f"cross_k_{self.layer}", f"cross_v_{self.layer}"

    def outputs(self, logits, alignment):
        new = [(f"new_{kind}_{i}", value) for i, pair in enumerate(self.new) for kind, value in zip("kv", pair)]
        return [("logits", logits), *new, ("cross_attention_weights", self.cross_attention_weights(alignment))]

    def interface(self):
        dh = self.d // self.n_head
        inputs = [helper.make_tensor_value_info("tokens", TensorProto.INT64, ["n_audio", "n_tokens"]),
                  helper.make_tensor_value_info("offset", TensorProto.INT64, [1])]
        outs = [float_input("logits", ["n_audio", "n_tokens", self.vocab])]
        for i in range(self.n_layer):
            inputs += [float_input(f"self_k_{i}", ["n_audio", self.n_head, dh, self.n_ctx]),
                       float_input(f"self_v_{i}", ["n_audio", self.n_head, self.n_ctx, dh]),
                       float_input(f"cross_k_{i}", ["n_audio", self.n_head, dh, "T_audio"]),
                       float_input(f"cross_v_{i}", ["n_audio", self.n_head, "T_audio", dh])]
            outs += [float_input(f"new_k_{i}", ["n_audio", "n_tokens", self.d]),
                     float_input(f"new_v_{i}", ["n_audio", "n_tokens", self.d])]
        outs.append(float_input("cross_attention_weights", ["n_audio", self.n_alignment, "n_tokens", "T_audio"]))
        return inputs, outs


def decoder(weights, config, alignment_heads, form=CacheForm):
    g = Graph(weights)
    form = form(g, config, alignment_heads)
    n_head, scale = form.n_head, form.scale
    embedding = g.stored("embedding", "model.decoder.embed_tokens.weight")
    x = g.op("Gather", [embedding, "tokens"], axis=0)
    count = g.op("Slice", [g.op("Shape", ["tokens"]), g.ints([1]), g.ints([2])])
    steps = g.op("Range", [g.constant("zero", np.array(0, dtype=np.int64)),
                           g.op("Squeeze", [count, g.ints([0])]), g.constant("one", np.array(1, dtype=np.int64))])
    positions = g.op("Add", [steps, "offset"], "positions")
    table = g.stored("positions", "model.decoder.embed_positions.weight")
    x = g.op("Add", [x, g.op("Gather", [table, positions], axis=0)])
    form.prepare(positions, count, steps)
    alignment = []
    for i in range(form.n_layer):
        prefix = f"model.decoder.layers.{i}"
        form.begin(i)
        h = g.layer_norm(x, prefix + ".self_attn_layer_norm")
        mixed = form.self_attention(h, prefix)
        x = g.op("Add", [x, g.linear(mixed, prefix + ".self_attn.out_proj")], "residual")

        h = g.layer_norm(x, prefix + ".encoder_attn_layer_norm")
        q = g.heads(g.linear(h, prefix + ".encoder_attn.q_proj", scale), n_head)
        mixed, weights_of_heads = g.attention(q, *form.cross(), n_head)
        x = g.op("Add", [x, g.linear(mixed, prefix + ".encoder_attn.out_proj")], "residual")
        x = g.feed_forward(x, prefix)
        heads = [head for lay, head in alignment_heads if lay == i]
        if heads:
            alignment.append(g.op("Gather", [weights_of_heads, g.ints(heads)], axis=1))
    x = g.layer_norm(x, "model.decoder.layer_norm")
    # The output projection is the embedding itself: E times x keeps one copy of the largest
    # weight, which the int8 rewrite then leaves as it is (it is MatMul's first input).
    logits = g.op("MatMul", [embedding, g.op("Transpose", [x], perm=[0, 2, 1])])
    logits = g.op("Transpose", [logits], perm=[0, 2, 1])
    for name, value in form.outputs(logits, alignment):
        g.nodes.append(helper.make_node("Identity", [value], [name]))
    return g.model(*form.interface(), {})


def write_tokens(path, tokenizer_json, n_text):
    """tokens.txt as the engine reads it: each text token's bytes in base64, then its id, from
    the vocabulary of the tokenizer.json the application decodes with, so the two spell alike."""
    table = {c: b for b, c in byte_unicode_table().items()}
    with open(tokenizer_json, encoding="utf-8") as f:
        vocab = json.load(f)["model"]["vocab"]
    ids = {i: token for token, i in vocab.items() if i < n_text}
    if len(ids) != n_text:
        raise SystemExit(f"tokenizer.json's vocabulary holds {len(ids)} of the {n_text} text tokens")
    with open(path, "w", encoding="ascii") as out:
        for i in range(n_text):
            raw = bytes(table[c] for c in ids[i])
            out.write(f"{base64.b64encode(raw).decode('ascii')} {i}\n")


# From this width on (the large models) each weight's int8 scale is its output column's. With one
# scale a tensor, large-v3-turbo's int8 record was 22 errors from its fp32 one over the accuracy
# corpus's 18 situations and lost an overlapped line; per column, 9, in the same time. whisper-tiny
# and whisper-small keep one: per column their records went further from fp32's (tiny 24 -> 31,
# small 1 -> 24), though their keys and values came a little nearer.
PER_COLUMN_WIDTH = 1280


def encoder_metadata(config, tokens, name=None):
    """The metadata the engine reads, from config.json and the model's special tokens."""
    dims = types.SimpleNamespace(n_mels=config["num_mel_bins"], n_state=config["d_model"],
                                 n_head=config["encoder_attention_heads"], n_audio_layer=config["encoder_layers"],
                                 n_text_ctx=config["max_target_positions"], n_text_layer=config["decoder_layers"])
    return metadata(dims, tokens, model_type=name or os.path.basename(config.get("_name_or_path", "whisper")),
                    alignment_heads=tokens.alignment_heads, blank_id=tokens.blank,
                    non_speech_tokens=",".join(map(str, tokens.suppressed)))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("source", help="folder with the hub's files of a Whisper model")
    parser.add_argument("output", help="folder to write the model into")
    parser.add_argument("--weights", choices=("fp32", "int8", "both"), default="both")
    parser.add_argument("--name", help="the model's name in the metadata (default: from config.json's _name_or_path)")
    args = parser.parse_args()

    try:
        tokens = special_tokens.read(args.source)
    except special_tokens.Disagreement as error:
        raise SystemExit(f"convert.py: {args.source}: {error}; not converted") from None
    with open(os.path.join(args.source, "config.json")) as f:
        config = json.load(f)
    weights = SafeTensors(os.path.join(args.source, "model.safetensors"))
    rows = weights.shape("model.decoder.embed_tokens.weight")[0]
    if rows != tokens.size:
        raise SystemExit(f"convert.py: {args.source}: model.safetensors embeds {rows} tokens, but config.json's "
                         f"vocab_size is {tokens.size}; not converted")
    meta = encoder_metadata(config, tokens, args.name)

    os.makedirs(args.output, exist_ok=True)
    graphs = (("encoder", lambda: encoder(weights, config, meta)),
              ("decoder", lambda: decoder(weights, config, tokens.alignment_heads)),
              ("decoder-steps", lambda: decoder(weights, config, tokens.alignment_heads, StepForm)))
    for stem, build in graphs:
        # The graph holds no weights: each form reads them from the file as it is written.
        model, pending = build()
        if args.weights in ("int8", "both"):
            quantized = onnx.ModelProto()
            quantized.CopyFrom(model)
            quantize_matmuls(quantized, pending, per_column=config["d_model"] >= PER_COLUMN_WIDTH)
            save(quantized, os.path.join(args.output, stem + ".int8.onnx"), False, pending)
            del quantized
        if args.weights in ("fp32", "both"):
            save(model, os.path.join(args.output, stem + ".onnx"), False, pending)
        del model
    # The graph of the decoder's interface reads no weight, so building it again costs nothing.
    calls = stand_in(decoder(weights, config, tokens.alignment_heads)[0], config["vocab_size"],
                     len(tokens.alignment_heads))
    save(calls, os.path.join(args.output, "decoder-calls.onnx"), False)
    write_tokens(os.path.join(args.output, "tokens.txt"), os.path.join(args.source, "tokenizer.json"), tokens.n_text)
    shutil.copyfile(os.path.join(args.source, "tokenizer.json"), os.path.join(args.output, "tokenizer.json"))


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Writes a random-weight multilingual Whisper model in the layout sherpa-onnx 1.13.4 loads.

Output folder: encoder.onnx, decoder.onnx (with the cross-attention output that token
timestamps need) and/or their int8 forms encoder.int8.onnx, decoder.int8.onnx, the decoder's
step form beside each decoder (decoder-steps.onnx, decoder-steps.int8.onnx) with the weightless
stand-in the engine loads in its place (decoder-calls.onnx), then tokens.txt and tokenizer.json.
The weights are random: the model "speaks" pseudo-Russian syllables, so tests can check what the
pipeline does with its output but never what it says. The defaults make a tiny test model; the
size options make one of a real model's dimensions for benchmarks. The output is byte-for-byte
reproducible for the same options.
"""

import argparse
import base64
import hashlib
import json
import math
import os
import shutil
import tempfile

import onnx
import torch
import torch.nn.functional as F
from torch import nn

from layout import metadata, quantize_matmuls, save, stand_in
from special_tokens import byte_unicode_table

# The fixture's own layout, Whisper's first one: 99 languages, then the tasks and the other
# special tokens, then the timestamps. A real model's layout comes from its files instead.
LANGUAGE_CODES = (
    "en zh de es ru ko fr ja pt tr pl ca nl ar sv it id hi fi vi he uk el ms cs ro da hu ta no "
    "th ur hr bg lt la mi ml cy sk te fa lv bn sr az sl kn et mk br eu is hy ne mn bs kk sq sw "
    "gl mr pa si km sn yo so af oc ka be tg sd gu am yi lo uz fo ht ps tk nn mt sa lb my bo tl "
    "mg as tt haw ln ha ba jw su"
).split()
assert len(LANGUAGE_CODES) == 99


class Vocabulary:
    def __init__(self, n_text, n_timestamps):
        self.n_text = n_text
        self.eot = n_text
        self.sot = n_text + 1
        self.languages = list(range(n_text + 2, n_text + 2 + len(LANGUAGE_CODES)))
        self.language_codes = LANGUAGE_CODES
        after = self.languages[-1] + 1
        self.translate = after
        self.transcribe = after + 1
        self.sot_lm = after + 2
        self.sot_prev = after + 3
        self.no_speech = after + 4
        self.no_timestamps = after + 5
        self.timestamp_begin = after + 6
        self.size = self.timestamp_begin + n_timestamps


SYLLABLES = [c + v for c in "бвгдзклмнпрст" for v in "аеиоу"]


def text_tokens(count):
    """Token strings for ids 0..count-1: a space, punctuation, space-led and bare syllables."""
    tokens = [" ", ".", ","]
    i = 0
    while len(tokens) < count:
        syllable = SYLLABLES[i % len(SYLLABLES)]
        tokens.append((" " if i % 3 != 2 else "") + syllable)
        i += 1
    return tokens


def sinusoids(positions, channels):
    """Whisper's sinusoidal positions, computed in the graph so no table is stored."""
    half = channels // 2
    scale = math.log(10000) / (half - 1)
    inv = torch.exp(-scale * torch.arange(half, dtype=torch.float32))
    angles = positions.unsqueeze(-1) * inv
    return torch.cat([torch.sin(angles), torch.cos(angles)], dim=-1)


def attention(q, k, v, heads, mask=None):
    n, tq, d = q.shape
    tk = k.shape[1]
    dh = d // heads
    q = q.view(n, tq, heads, dh).permute(0, 2, 1, 3)
    k = k.view(n, tk, heads, dh).permute(0, 2, 3, 1)
    v = v.view(n, tk, heads, dh).permute(0, 2, 1, 3)
    scores = torch.matmul(q, k) / math.sqrt(dh)
    if mask is not None:
        scores = scores + mask
    weights = torch.softmax(scores, dim=-1)
    out = torch.matmul(weights, v).permute(0, 2, 1, 3).reshape(n, tq, d)
    return out, weights


class Block(nn.Module):
    def __init__(self, d, heads, mlp, cross):
        super().__init__()
        self.heads = heads
        self.ln1 = nn.LayerNorm(d)
        self.query = nn.Linear(d, d)
        self.key = nn.Linear(d, d, bias=False)
        self.value = nn.Linear(d, d)
        self.out = nn.Linear(d, d)
        if cross:
            self.cross_ln = nn.LayerNorm(d)
            self.cross_query = nn.Linear(d, d)
            self.cross_key = nn.Linear(d, d, bias=False)
            self.cross_value = nn.Linear(d, d)
            self.cross_out = nn.Linear(d, d)
        self.ln2 = nn.LayerNorm(d)
        self.mlp1 = nn.Linear(d, mlp)
        self.mlp2 = nn.Linear(mlp, d)

    def feed_forward(self, x):
        return x + self.mlp2(F.gelu(self.mlp1(self.ln2(x))))


class Whisper(nn.Module):
    def __init__(self, args, vocab):
        super().__init__()
        d = args.n_state
        self.args = args
        self.vocab = vocab
        self.conv1 = nn.Conv1d(args.n_mels, d, kernel_size=3, padding=1)
        self.conv2 = nn.Conv1d(d, d, kernel_size=3, stride=2, padding=1)
        # The first block of each stack keeps its own name, so the one-layer test model stays
        # byte-identical to the committed one.
        self.encoder_block = Block(d, args.n_head, args.n_mlp, cross=False)
        self.encoder_more = nn.ModuleList(
            Block(d, args.n_head, args.n_mlp, cross=False) for _ in range(args.n_audio_layer - 1))
        self.ln_post = nn.LayerNorm(d)
        self.embedding = nn.Embedding(vocab.size, d)
        self.decoder_block = Block(d, args.n_head, args.n_mlp, cross=True)
        self.decoder_more = nn.ModuleList(
            Block(d, args.n_head, args.n_mlp, cross=True) for _ in range(args.n_text_layer - 1))
        self.ln_final = nn.LayerNorm(d)

    def encoder_blocks(self):
        return [self.encoder_block, *self.encoder_more]

    def decoder_blocks(self):
        return [self.decoder_block, *self.decoder_more]


def stack_layers(tensors):
    return tensors[0].unsqueeze(0) if len(tensors) == 1 else torch.stack(tensors)


class Encoder(nn.Module):
    def __init__(self, model):
        super().__init__()
        self.m = model

    def forward(self, mel):
        m = self.m
        x = F.gelu(m.conv1(mel))
        x = F.gelu(m.conv2(x)).permute(0, 2, 1)
        positions = torch.cumsum(torch.ones_like(x[0, :, 0]), dim=0) - 1
        x = x + sinusoids(positions, x.shape[-1])
        for b in m.encoder_blocks():
            h = b.ln1(x)
            x = x + b.out(attention(b.query(h), b.key(h), b.value(h), b.heads)[0])
            x = b.feed_forward(x)
        x = m.ln_post(x)
        keys = [d.cross_key(x) for d in m.decoder_blocks()]
        if m.args.eot_rate > 0:
            # The engine pads the features with exact zeros; the count of real frames rides
            # to the decoder in the last key channel, a constant per query that attention's
            # softmax cannot see.
            frames = (mel.abs().sum(dim=1) > 0).sum(dim=-1).to(torch.float32)
            marker = (frames / 1000).view(-1, 1, 1).expand(-1, x.shape[1], 1)
            keys[0] = torch.cat([keys[0][..., :-1], marker], dim=-1)
        cross_k = stack_layers(keys)
        cross_v = stack_layers([d.cross_value(x) for d in m.decoder_blocks()])
        return cross_k, cross_v


def embed(m, tokens, offset):
    """The tokens' embedding with their positions, from offset on."""
    x = m.embedding(tokens)
    steps = torch.cumsum(torch.ones_like(tokens[0]), dim=0) - 1
    positions = steps + offset[0]
    x = x + sinusoids(positions.to(torch.float32), x.shape[-1])
    return x, steps, positions


def decoder_layer(b, x, attend_self, attend_cross):
    """One decoder block; attend_self gives the self-attention of the normed state, attend_cross
    the cross-attention and its weights for the cross query."""
    h = b.ln1(x)
    x = x + b.out(attend_self(h))
    h = b.cross_ln(x)
    out, weights = attend_cross(b.cross_query(h))
    x = x + b.cross_out(out)
    return b.feed_forward(x), weights


def output_logits(m, x, tokens, positions, frame_marker):
    """The logits of the final state with the options' rules; frame_marker gives, per audio, the
    count of real frames that the encoder put into the cross keys (by thousands)."""
    x = m.ln_final(x)
    if m.args.separate_logits:
        # As the official export: the exporter stores the transposed embedding as its own
        # weight, which the int8 form then quantises.
        logits = torch.matmul(x, m.embedding.weight.t())
    else:
        logits = torch.matmul(m.embedding.weight, x.transpose(1, 2)).permute(0, 2, 1)
    if m.args.eot_rate > 0:
        # End of text once the audio's share of tokens is out: as many tokens per second
        # as --eot-rate, counted after the three start tokens.
        frames = torch.round(frame_marker() * 1000)
        budget = torch.floor(frames * m.args.eot_rate / 100)
        spent = (positions - 2).to(torch.float32)
        ended = (spent.unsqueeze(0) >= budget.unsqueeze(1)).to(torch.float32)
        eot = F.one_hot(torch.tensor(m.vocab.eot), m.vocab.size).to(torch.float32)
        logits = logits + 1e4 * ended.unsqueeze(-1) * eot
    if m.args.segment_tokens > 0:
        # Segments as Whisper writes them, one every few seconds: an opening timestamp, so
        # many text tokens, a closing timestamp where the pace of --eot-rate puts the
        # segment's end, and the next segment opening at that same time (the engine's
        # timestamp rules allow only a timestamp there). Each row predicts the token of index
        # `spent` among those written after the start tokens.
        period = m.args.segment_tokens + 2
        place = torch.remainder(spent, period).unsqueeze(0)
        closing = torch.eq(place, period - 1).to(torch.float32) * (1 - ended)
        end = torch.round((spent + 1) / m.args.eot_rate / 0.02)
        end = torch.clamp(end, 0, m.vocab.size - m.vocab.timestamp_begin - 1).to(torch.int64)
        stamp = F.one_hot(m.vocab.timestamp_begin + end, m.vocab.size).to(torch.float32)
        logits = logits + 1e4 * closing.unsqueeze(-1) * stamp.unsqueeze(0)
        opening = torch.eq(place, 0) & torch.ge(tokens, m.vocab.timestamp_begin)
        again = torch.eq(torch.arange(m.vocab.size).view(1, 1, -1), tokens.unsqueeze(-1))
        again = again & opening.unsqueeze(-1)
        logits = logits + 1e4 * (1 - ended).unsqueeze(-1) * again.to(torch.float32)
    if m.args.steady:
        # After a text token the next one follows a fixed cycle through the syllables
        # (every token but the space and the two marks, a prime count, stepped by 7), so a
        # piece's text never repeats itself and the audio only chooses where it begins:
        # small changes of the audio cannot turn it into the loops the filter drops.
        first = 3
        cycle = m.vocab.n_text - first
        following = first + torch.remainder(tokens - first + 7, cycle)
        forced = torch.eq(torch.arange(m.vocab.size).view(1, 1, -1), following.unsqueeze(-1))
        forced = forced & torch.lt(tokens, m.vocab.n_text).unsqueeze(-1)
        forced = forced.to(torch.float32)
        if m.args.segment_tokens > 0:
            # The closing timestamp wins over the cycle.
            forced = forced * (1 - closing).unsqueeze(-1)
        logits = logits + 1e4 * forced
    return logits


class Decoder(nn.Module):
    def __init__(self, model):
        super().__init__()
        self.m = model

    def forward(self, tokens, in_k, in_v, cross_k, cross_v, offset):
        m = self.m
        x, _, positions = embed(m, tokens, offset)
        k_caches, v_caches = [], []
        for i, b in enumerate(m.decoder_blocks()):
            def attend_self(h, i=i, b=b):
                o = offset[0]
                n = tokens.shape[1]
                k_cache = torch.cat([in_k[i][:, :o], b.key(h), in_k[i][:, o + n:]], dim=1)
                v_cache = torch.cat([in_v[i][:, :o], b.value(h), in_v[i][:, o + n:]], dim=1)
                key_positions = torch.cumsum(torch.ones_like(k_cache[0, :, 0]), dim=0) - 1
                future = torch.gt(key_positions.unsqueeze(0), positions.to(torch.float32).unsqueeze(1))
                mask = torch.where(future, torch.tensor(-1e9), torch.tensor(0.0))
                k_caches.append(k_cache)
                v_caches.append(v_cache)
                return attention(b.query(h), k_cache, v_cache, b.heads, mask)[0]

            x, weights = decoder_layer(b, x, attend_self,
                                       lambda q, i=i, b=b: attention(q, cross_k[i], cross_v[i], b.heads))
        logits = output_logits(m, x, tokens, positions, lambda: cross_k[0][:, 0, -1])
        # The cross-attention of the last block serves the token timestamps.
        return logits, stack_layers(k_caches), stack_layers(v_caches), weights


def split_heads(x, heads):
    """(N, T, d) into (N, H, T, d/H)."""
    n, t, d = x.shape
    return x.view(n, t, heads, d // heads).permute(0, 2, 1, 3)


def merge_heads(x):
    n, heads, t, dh = x.shape
    return x.permute(0, 2, 1, 3).reshape(n, t, heads * dh)


class StepDecoder(nn.Module):
    """The decoder's step form, which the application runs in the engine's place: per layer, the
    cache of the positions before offset as self_k (N, H, d/H, C) and self_v (N, H, C, d/H), and
    the cross keys (N, H, d/H, T) and values (N, H, T, d/H), each laid out as its product reads
    it; out come the logits, only this call's keys and values, and the cross-attention."""

    def __init__(self, model):
        super().__init__()
        self.m = model

    def forward(self, tokens, offset, *layers):
        m = self.m
        context = m.args.n_text_ctx
        scale = math.sqrt(m.args.n_state // m.args.n_head)
        x, steps, positions = embed(m, tokens, offset)
        # The cache holds the positions before offset and stale ones after; the new tokens see
        # themselves and those before them. One softmax covers both, split back after.
        stale = torch.ge(torch.arange(context).unsqueeze(0), offset.unsqueeze(1))
        stale = torch.where(stale, torch.tensor(-1e9), torch.tensor(0.0)).expand(tokens.shape[1], -1)
        later = torch.gt(steps.unsqueeze(0), steps.unsqueeze(1))
        mask = torch.cat([stale, torch.where(later, torch.tensor(-1e9), torch.tensor(0.0))], dim=1)
        new = []
        for i, b in enumerate(m.decoder_blocks()):
            self_k, self_v, cross_k, cross_v = layers[4 * i:4 * i + 4]

            def attend_self(h, b=b, self_k=self_k, self_v=self_v):
                k, v = b.key(h), b.value(h)
                new.extend([k, v])
                q = split_heads(b.query(h), b.heads)
                k, v = split_heads(k, b.heads).transpose(2, 3), split_heads(v, b.heads)
                scores = torch.cat([torch.matmul(q, self_k), torch.matmul(q, k)], dim=-1) / scale
                weights = torch.softmax(scores + mask, dim=-1)
                mixed = torch.matmul(weights[..., :context], self_v) + torch.matmul(weights[..., context:], v)
                return merge_heads(mixed)

            def attend_cross(q, b=b, cross_k=cross_k, cross_v=cross_v):
                weights = torch.softmax(torch.matmul(split_heads(q, b.heads), cross_k) / scale, dim=-1)
                return merge_heads(torch.matmul(weights, cross_v)), weights

            x, weights = decoder_layer(b, x, attend_self, attend_cross)
        # The decoder's frame 0, last channel of layer 0 is the last head's last channel here.
        logits = output_logits(m, x, tokens, positions, lambda: layers[2][:, -1, -1, 0])
        return (logits, *new, weights)


def initialise(model, args, vocab):
    torch.manual_seed(args.seed)
    for module in model.modules():
        if isinstance(module, (nn.Linear, nn.Conv1d)):
            fan_in = module.weight[0].numel()
            nn.init.normal_(module.weight, 0.0, args.weight_scale / math.sqrt(fan_in))
            if module.bias is not None:
                nn.init.zeros_(module.bias)
    with torch.no_grad():
        nn.init.normal_(model.embedding.weight, 0.0, 1.0)
        # Special tokens lose to text, so the random model says something.
        model.embedding.weight[vocab.eot:vocab.timestamp_begin] *= args.special_scale
        # Channel 0 of the final state is always 1; column 0 of the timestamp rows then adds a
        # falling ramp to their logits, keeping segment times near the start of the audio.
        model.ln_final.weight[0] = 0.0
        model.ln_final.bias[0] = 1.0
        steps = torch.arange(vocab.size - vocab.timestamp_begin, dtype=torch.float32)
        model.embedding.weight[vocab.timestamp_begin:, 0] = -args.timestamp_penalty * steps


def weight_names(model):
    """The names of a graph's float weights by their content, where no two share it."""
    names = {}
    for tensor in model.graph.initializer:
        if tensor.data_type == onnx.TensorProto.FLOAT and tensor.raw_data:
            key = (tuple(tensor.dims), hashlib.sha256(tensor.raw_data).digest())
            names[key] = None if key in names else tensor.name
    return {key: name for key, name in names.items() if name}


def rename_weights(model, names):
    """Gives the graph's weights the names that the same weights have in another graph: the
    exporter numbers the transposed ones by their place in the graph, so that the step form's
    names would otherwise differ from the decoder's."""
    taken = {name for node in model.graph.node for name in node.output}
    taken.update(value.name for value in model.graph.input)
    renamed = {}
    for tensor in model.graph.initializer:
        if tensor.data_type == onnx.TensorProto.FLOAT and tensor.raw_data:
            name = names.get((tuple(tensor.dims), hashlib.sha256(tensor.raw_data).digest()))
            if name and name not in taken:
                renamed[tensor.name] = name
    targets = list(renamed.values())
    renamed = {old: new for old, new in renamed.items() if targets.count(new) == 1}
    final = [renamed.get(tensor.name, tensor.name) for tensor in model.graph.initializer]
    if len(set(final)) != len(final):
        return
    for tensor in model.graph.initializer:
        tensor.name = renamed.get(tensor.name, tensor.name)
    for node in model.graph.node:
        node.input[:] = [renamed.get(name, name) for name in node.input]


def export(module, inputs, stem, meta, args, input_names, output_names, dynamic_axes, like=None):
    """Exports one graph and writes it as <stem>.onnx and/or <stem>.int8.onnx in args.output;
    like holds weight_names of another graph, whose names this one's same weights take. Returns
    the fp32 graph (its weights gone when they went to a file) and its own weight_names."""
    scratch = tempfile.mkdtemp(dir=args.output, prefix=".export-")
    try:
        traced = os.path.join(scratch, stem + ".onnx")
        torch.onnx.export(module, inputs, traced, opset_version=14, do_constant_folding=True,
                          input_names=input_names, output_names=output_names,
                          dynamic_axes=dynamic_axes)
        model = onnx.load(traced)
        model.producer_name = "sorvel-whisper-fixture"
        model.producer_version = "1"
        del model.metadata_props[:]
        for key, value in meta.items():
            entry = model.metadata_props.add()
            entry.key = key
            entry.value = str(value)
        if like:
            rename_weights(model, like)
        names = weight_names(model)
        # Saving with external data moves the weights out of the model, so int8 goes first.
        if args.weights in ("int8", "both"):
            quantized = onnx.ModelProto()
            quantized.CopyFrom(model)
            quantize_matmuls(quantized)
            save(quantized, os.path.join(args.output, stem + ".int8.onnx"), args.external_weights)
            del quantized
        if args.weights in ("fp32", "both"):
            save(model, os.path.join(args.output, stem + ".onnx"), args.external_weights)
        return model, names
    finally:
        shutil.rmtree(scratch)


def write_tokenizer(path, tokens, vocab):
    table = byte_unicode_table()
    spelled = {"".join(table[b] for b in t.encode("utf-8")): i for i, t in enumerate(tokens)}
    specials = {vocab.eot: "<|endoftext|>", vocab.sot: "<|startoftranscript|>",
                vocab.translate: "<|translate|>", vocab.transcribe: "<|transcribe|>",
                vocab.sot_lm: "<|startoflm|>", vocab.sot_prev: "<|startofprev|>",
                vocab.no_speech: "<|nospeech|>", vocab.no_timestamps: "<|notimestamps|>"}
    for code, token in zip(LANGUAGE_CODES, vocab.languages):
        specials[token] = f"<|{code}|>"
    for i in range(vocab.size - vocab.timestamp_begin):
        specials[vocab.timestamp_begin + i] = f"<|{i * 0.02:.2f}|>"
    added = [{"id": i, "content": text, "single_word": False, "lstrip": False, "rstrip": False,
              "normalized": False, "special": True} for i, text in sorted(specials.items())]
    document = {
        "version": "1.0", "truncation": None, "padding": None, "added_tokens": added,
        "normalizer": None,
        "pre_tokenizer": {"type": "ByteLevel", "add_prefix_space": False, "trim_offsets": True,
                          "use_regex": True},
        "post_processor": None,
        "decoder": {"type": "ByteLevel", "add_prefix_space": True, "trim_offsets": True,
                    "use_regex": True},
        "model": {"type": "BPE", "dropout": None, "unk_token": None,
                  "continuing_subword_prefix": "", "end_of_word_suffix": "",
                  "fuse_unk": False, "vocab": spelled, "merges": []},
    }
    with open(path, "w", encoding="utf-8") as f:
        json.dump(document, f, ensure_ascii=False, separators=(",", ":"))
        f.write("\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("output", help="folder to write the model into")
    parser.add_argument("--seed", type=int, default=20240501)
    parser.add_argument("--n-state", type=int, default=32)
    parser.add_argument("--n-head", type=int, default=1)
    parser.add_argument("--n-mlp", type=int, default=64)
    parser.add_argument("--n-mels", type=int, default=80)
    parser.add_argument("--n-text-ctx", type=int, default=448)
    parser.add_argument("--n-text-tokens", type=int, default=64)
    parser.add_argument("--n-timestamps", type=int, default=151,
                        help="timestamp tokens (151 covers 0-3 s; Whisper has 1501)")
    parser.add_argument("--weight-scale", type=float, default=4.0)
    parser.add_argument("--special-scale", type=float, default=0.3)
    parser.add_argument("--timestamp-penalty", type=float, default=0.06)
    parser.add_argument("--n-audio-layer", type=int, default=1)
    parser.add_argument("--n-text-layer", type=int, default=1)
    parser.add_argument("--separate-logits", action="store_true",
                        help="store the output projection apart from the embedding, as the "
                             "official export does")
    parser.add_argument("--eot-rate", type=float, default=0.0,
                        help="end the text after this many tokens per second of audio, as "
                             "speech would (0: never; the tiny model then always runs to the "
                             "engine's token cap)")
    parser.add_argument("--steady", action="store_true",
                        help="make each text token decide the next along one cycle of the "
                             "syllables, so the text never loops whatever the audio")
    parser.add_argument("--segment-tokens", type=int, default=0,
                        help="close a segment after this many text tokens, with timestamps at "
                             "the pace of --eot-rate, as Whisper does every few seconds (0: one "
                             "segment per piece)")
    parser.add_argument("--weights", choices=("fp32", "int8", "both"), default="fp32",
                        help="write encoder.onnx/decoder.onnx, their int8 forms "
                             "encoder.int8.onnx/decoder.int8.onnx, or both")
    parser.add_argument("--external-weights", action="store_true",
                        help="keep the weights in <name>.weights beside each graph even when "
                             "small, as models over 2 GB must")
    args = parser.parse_args()
    if args.segment_tokens > 0 and args.eot_rate <= 0:
        parser.error("--segment-tokens needs --eot-rate for the segments' times")

    vocab = Vocabulary(args.n_text_tokens, args.n_timestamps)
    model = Whisper(args, vocab).eval()
    initialise(model, args, vocab)
    os.makedirs(args.output, exist_ok=True)
    meta = metadata(args, vocab)

    frames = 300
    mel = torch.zeros(1, args.n_mels, frames)
    with torch.no_grad():
        cross_k, cross_v = Encoder(model)(mel)
        export(Encoder(model), (mel,), "encoder", meta, args, ["mel"],
               ["n_layer_cross_k", "n_layer_cross_v"],
               {"mel": {0: "n_audio", 2: "T"}, "n_layer_cross_k": {1: "n_audio", 2: "T"},
                "n_layer_cross_v": {1: "n_audio", 2: "T"}})

        cache = torch.zeros(args.n_text_layer, 1, args.n_text_ctx, args.n_state)
        tokens = torch.tensor([[vocab.sot, vocab.languages[4], vocab.transcribe]], dtype=torch.int64)
        offset = torch.zeros(1, dtype=torch.int64)
        decoder, weights = export(
               Decoder(model), (tokens, cache, cache, cross_k, cross_v, offset), "decoder", {}, args,
               ["tokens", "in_n_layer_self_k_cache", "in_n_layer_self_v_cache", "n_layer_cross_k",
                "n_layer_cross_v", "offset"],
               ["logits", "out_n_layer_self_k_cache", "out_n_layer_self_v_cache",
                "cross_attention_weights"],
               {"tokens": {0: "n_audio", 1: "n_tokens"},
                "in_n_layer_self_k_cache": {1: "n_audio"}, "in_n_layer_self_v_cache": {1: "n_audio"},
                "n_layer_cross_k": {1: "n_audio", 2: "T"}, "n_layer_cross_v": {1: "n_audio", 2: "T"},
                "logits": {0: "n_audio", 1: "n_tokens"},
                "cross_attention_weights": {0: "n_audio", 2: "n_tokens", 3: "T"}})
        # Every head of the last layer is an alignment head (the metadata's default).
        save(stand_in(decoder, vocab.size, args.n_head), os.path.join(args.output, "decoder-calls.onnx"), False)
        del decoder

        heads, dh = args.n_head, args.n_state // args.n_head
        layers, names, axes = [], ["tokens", "offset"], {"tokens": {0: "n_audio", 1: "n_tokens"}}
        for i in range(args.n_text_layer):
            layers += [torch.zeros(1, heads, dh, args.n_text_ctx), torch.zeros(1, heads, args.n_text_ctx, dh),
                       cross_k[i].view(1, -1, heads, dh).permute(0, 2, 3, 1).contiguous(),
                       cross_v[i].view(1, -1, heads, dh).permute(0, 2, 1, 3).contiguous()]
            names += [f"self_k_{i}", f"self_v_{i}", f"cross_k_{i}", f"cross_v_{i}"]
            axes.update({f"self_k_{i}": {0: "n_audio"}, f"self_v_{i}": {0: "n_audio"},
                         f"cross_k_{i}": {0: "n_audio", 3: "T"}, f"cross_v_{i}": {0: "n_audio", 2: "T"}})
        new = [f"new_{kind}_{i}" for i in range(args.n_text_layer) for kind in "kv"]
        axes.update({name: {0: "n_audio", 1: "n_tokens"} for name in ["logits", *new]})
        axes["cross_attention_weights"] = {0: "n_audio", 2: "n_tokens", 3: "T"}
        export(StepDecoder(model), (tokens, offset, *layers), "decoder-steps", {}, args, names,
               ["logits", *new, "cross_attention_weights"], axes, like=weights)
    del model, cross_k, cross_v, layers, weights

    tokens_text = text_tokens(args.n_text_tokens)
    with open(os.path.join(args.output, "tokens.txt"), "w", encoding="ascii") as f:
        for i, token in enumerate(tokens_text):
            f.write(f"{base64.b64encode(token.encode('utf-8')).decode('ascii')} {i}\n")
    write_tokenizer(os.path.join(args.output, "tokenizer.json"), tokens_text, vocab)


if __name__ == "__main__":
    main()

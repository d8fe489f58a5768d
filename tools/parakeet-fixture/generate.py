#!/usr/bin/python3
"""Writes a tiny NeMo transducer in the layout sherpa-onnx 1.13.4 loads as "nemo_transducer".

Output folder: encoder.onnx, decoder.onnx, joiner.onnx, tokens.txt and, last, config.json (the
dictation model's completeness mark). The encoder carries the metadata the NeMo transducer loader
reads (vocab_size without the blank, subsampling_factor, normalize_type, pred_rnn_layers,
pred_hidden, feat_dim). The weights are random unless --steady: then the joiner follows one rule,
a token every few frames with sound along a cycle of syllables and blank on silence, so tests can
tell a recording with speech from one without. The output is byte-for-byte reproducible.
"""

import argparse
import json
import os

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

SYLLABLES = [c + v for c in "бвгдзклмнпрст" for v in "аеиоу"]
OPSET = [helper.make_opsetid("", 13)]


def tokens(count):
    """Sentencepiece pieces: every third syllable starts a word ("▁"), then the blank last."""
    pieces = []
    for i in range(count):
        syllable = SYLLABLES[i % len(SYLLABLES)]
        pieces.append(("▁" if i % 3 == 0 else "") + syllable)
    return pieces + ["<blk>"]


def const(name, array):
    return numpy_helper.from_array(np.asarray(array), name)


def save(graph, path, metadata=None):
    model = helper.make_model(graph, opset_imports=OPSET, producer_name="sorvel-parakeet-fixture")
    model.ir_version = 8
    for key, value in (metadata or {}).items():
        entry = model.metadata_props.add()
        entry.key, entry.value = key, str(value)
    onnx.checker.check_model(model)
    with open(path, "wb") as f:
        f.write(model.SerializeToString())


def encoder(path, args):
    # (B, C, T) log-mel → (B, 2, T): whether the frame has sound, and the count of sounding frames
    # so far. Silence from the front end is a constant log floor far below the threshold.
    nodes = [
        helper.make_node("ReduceMean", ["audio_signal"], ["level"], axes=[1], keepdims=1),
        helper.make_node("Greater", ["level", "threshold"], ["loud"]),
        helper.make_node("Cast", ["loud"], ["sound"], to=TensorProto.FLOAT),
        helper.make_node("CumSum", ["sound", "axis"], ["heard"]),
        helper.make_node("Concat", ["sound", "heard"], ["outputs"], axis=1),
        helper.make_node("Identity", ["length"], ["encoded_lengths"]),
    ]
    graph = helper.make_graph(
        nodes, "encoder",
        [helper.make_tensor_value_info("audio_signal", TensorProto.FLOAT, ["B", args.feat_dim, "T"]),
         helper.make_tensor_value_info("length", TensorProto.INT64, ["B"])],
        [helper.make_tensor_value_info("outputs", TensorProto.FLOAT, ["B", 2, "T"]),
         helper.make_tensor_value_info("encoded_lengths", TensorProto.INT64, ["B"])],
        [const("threshold", np.array(args.threshold, dtype=np.float32)),
         const("axis", np.array(2, dtype=np.int64))])
    save(graph, path, {
        "vocab_size": args.vocab,
        "subsampling_factor": 1,
        "normalize_type": "NA",
        "pred_rnn_layers": 1,
        "pred_hidden": 1,
        "feat_dim": args.feat_dim,
        "model_type": "EncDecRNNTBPEModel",
        "url": "sorvel parakeet fixture",
    })


def decoder(path, args):
    # The state counts the tokens written so far; the blank that opens a decode adds nothing.
    # The output is that count, (B, 1, 1).
    blank = args.vocab
    nodes = [
        helper.make_node("Cast", ["targets"], ["target_f"], to=TensorProto.FLOAT),
        helper.make_node("Reshape", ["target_f", "state_shape"], ["target_s"]),
        helper.make_node("Equal", ["targets", "blank"], ["is_blank_2d"]),
        helper.make_node("Not", ["is_blank_2d"], ["written_2d"]),
        helper.make_node("Cast", ["written_2d"], ["written_f"], to=TensorProto.FLOAT),
        helper.make_node("Reshape", ["written_f", "state_shape"], ["written"]),
        helper.make_node("Add", ["states.1", "written"], ["states"]),
        helper.make_node("Identity", ["onnx::Slice_3"], ["162"]),
        helper.make_node("Transpose", ["states"], ["outputs"], perm=[1, 0, 2]),
        helper.make_node("Identity", ["target_length"], ["prednet_lengths"]),
    ]
    graph = helper.make_graph(
        nodes, "decoder",
        [helper.make_tensor_value_info("targets", TensorProto.INT32, ["B", 1]),
         helper.make_tensor_value_info("target_length", TensorProto.INT32, ["B"]),
         helper.make_tensor_value_info("states.1", TensorProto.FLOAT, [1, "B", 1]),
         helper.make_tensor_value_info("onnx::Slice_3", TensorProto.FLOAT, [1, "B", 1])],
        [helper.make_tensor_value_info("outputs", TensorProto.FLOAT, ["B", 1, 1]),
         helper.make_tensor_value_info("prednet_lengths", TensorProto.INT32, ["B"]),
         helper.make_tensor_value_info("states", TensorProto.FLOAT, [1, "B", 1]),
         helper.make_tensor_value_info("162", TensorProto.FLOAT, [1, "B", 1])],
        [const("blank", np.array(blank, dtype=np.int32)),
         const("state_shape", np.array([1, -1, 1], dtype=np.int64))])
    save(graph, path)


def joiner(path, args, rng):
    vocab = args.vocab + 1
    ids = np.arange(vocab, dtype=np.float32)
    if args.steady:
        # Writes token number n (the decoder's count) while fewer than heard / pace were written
        # and the frame has sound; token n is the one 7 places on along the cycle per step.
        nodes = [
            helper.make_node("Reshape", ["encoder_outputs", "pair"], ["frame"]),
            helper.make_node("Split", ["frame"], ["sound", "heard"], axis=1),
            helper.make_node("Reshape", ["decoder_outputs", "single"], ["written"]),
            helper.make_node("Div", ["heard", "pace"], ["due_f"]),
            helper.make_node("Floor", ["due_f"], ["due"]),
            helper.make_node("Less", ["written", "due"], ["behind"]),
            helper.make_node("Greater", ["sound", "half"], ["loud"]),
            helper.make_node("And", ["behind", "loud"], ["emit_b"]),
            helper.make_node("Cast", ["emit_b"], ["emit"], to=TensorProto.FLOAT),
            helper.make_node("Mul", ["written", "step"], ["stepped"]),
            helper.make_node("Mod", ["stepped", "cycle"], ["token"], fmod=1),
            helper.make_node("Equal", ["ids", "token"], ["hit_b"]),
            helper.make_node("Cast", ["hit_b"], ["hit"], to=TensorProto.FLOAT),
            helper.make_node("Mul", ["hit", "emit"], ["token_part"]),
            helper.make_node("Sub", ["one", "emit"], ["rest"]),
            helper.make_node("Mul", ["blank_hot", "rest"], ["blank_part"]),
            helper.make_node("Add", ["token_part", "blank_part"], ["chosen"]),
            # Sure of every choice, so a confidence read from the scores is near 1.
            helper.make_node("Mul", ["chosen", "sure"], ["scores"]),
            helper.make_node("Reshape", ["scores", "out_shape"], ["outputs"]),
        ]
        inits = [
            const("pair", np.array([-1, 2], dtype=np.int64)),
            const("single", np.array([-1, 1], dtype=np.int64)),
            const("pace", np.array(args.pace, dtype=np.float32)),
            const("half", np.array(0.5, dtype=np.float32)),
            const("step", np.array(7, dtype=np.float32)),
            const("cycle", np.array(min(args.vocab, len(SYLLABLES)), dtype=np.float32)),
            const("one", np.array(1.0, dtype=np.float32)),
            const("sure", np.array(30.0, dtype=np.float32)),
            const("ids", ids.reshape(1, vocab)),
            const("blank_hot", (ids == args.vocab).astype(np.float32).reshape(1, vocab)),
            const("out_shape", np.array([-1, 1, 1, vocab], dtype=np.int64)),
        ]
    else:
        nodes = [
            helper.make_node("Reshape", ["encoder_outputs", "pair"], ["frame"]),
            helper.make_node("Reshape", ["decoder_outputs", "single"], ["written"]),
            helper.make_node("Concat", ["frame", "written"], ["joint"], axis=1),
            helper.make_node("MatMul", ["joint", "weight"], ["scores"]),
            helper.make_node("Reshape", ["scores", "out_shape"], ["outputs"]),
        ]
        inits = [
            const("pair", np.array([-1, 2], dtype=np.int64)),
            const("single", np.array([-1, 1], dtype=np.int64)),
            const("weight", rng.standard_normal((3, vocab)).astype(np.float32)),
            const("out_shape", np.array([-1, 1, 1, vocab], dtype=np.int64)),
        ]
    graph = helper.make_graph(
        nodes, "joiner",
        [helper.make_tensor_value_info("encoder_outputs", TensorProto.FLOAT, ["B", 2, 1]),
         helper.make_tensor_value_info("decoder_outputs", TensorProto.FLOAT, ["B", 1, 1])],
        [helper.make_tensor_value_info("outputs", TensorProto.FLOAT, ["B", 1, 1, vocab])],
        inits)
    save(graph, path)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("out")
    parser.add_argument("--vocab", type=int, default=65, help="tokens without the blank")
    parser.add_argument("--feat-dim", type=int, default=128)
    parser.add_argument("--threshold", type=float, default=-8.0, help="mean log-mel of a frame with sound")
    parser.add_argument("--pace", type=float, default=25.0, help="sounding frames (10 ms) per token")
    parser.add_argument("--steady", action="store_true")
    parser.add_argument("--seed", type=int, default=14)
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    rng = np.random.default_rng(args.seed)
    encoder(os.path.join(args.out, "encoder.onnx"), args)
    decoder(os.path.join(args.out, "decoder.onnx"), args)
    joiner(os.path.join(args.out, "joiner.onnx"), args, rng)
    with open(os.path.join(args.out, "tokens.txt"), "w", encoding="utf-8") as f:
        for i, piece in enumerate(tokens(args.vocab)):
            f.write(f"{piece} {i}\n")
    # Written last: the folder counts as complete once it is there.
    config = {"model": "parakeet-tdt-0.6b-v3", "engine": "sherpa-onnx", "model_type": "nemo_transducer",
              "sample_rate": 16000, "feature_dim": args.feat_dim}
    with open(os.path.join(args.out, "config.json"), "w", encoding="utf-8") as f:
        json.dump(config, f, ensure_ascii=False, indent=2, sort_keys=True)
        f.write("\n")


if __name__ == "__main__":
    main()

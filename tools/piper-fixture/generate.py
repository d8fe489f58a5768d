#!/usr/bin/python3
"""Writes a tiny Piper VITS voice in the layout sherpa-onnx 1.13.4 loads.

Output folder: model.onnx, tokens.txt and espeak-ng-data/ (Debian's espeak-ng-data cut to what
Russian needs). The graph has the inputs and the output of a single-speaker Piper voice
("input" int64 [1, N], "input_lengths" int64 [1], "scales" float [3] -> "output" float
[1, 1, N * SAMPLES_PER_TOKEN]) and the metadata the engine's VITS loader reads
(offline-tts-vits-model.cc: sample_rate, n_speakers, language, voice, comment "piper", ...).
Each token id sounds for SAMPLES_PER_TOKEN samples as a faded sine whose pitch follows the id, so
the audio is audible and its length follows the token count; what it says means nothing.

The output is byte-for-byte reproducible for the same espeak-ng-data.
"""

import argparse
import math
import os
import shutil

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

SAMPLE_RATE = 22050
SAMPLES_PER_TOKEN = 768
BASE_HZ = 140.0
HZ_PER_ID = 5.0
AMPLITUDE = 0.3
OPSET = 13

# Piper's phoneme table: the padding, start and end marks, the blank, punctuation, then the
# letters and IPA symbols espeak-ng writes.
SYMBOLS = (
    ["_", "^", "$", " "]
    + list("!'(),-.:;?")
    + list("abcdefhijklmnopqrstuvwxyz")
    + list("æçðøħŋœǀǁǂǃɐɑɒɓɔɕɖɗɘəɚɛɜɞɟɠɡɢɣɤɥɦɧɨɪɫɬɭɮɯɰɱɲɳɴɵɶɸɹɺɻɽɾʀʁʂʃʄʈʉʊʋʌʍʎʏʐʑʒʔʕʘʙʛʜʝʟʡʢʲˈˌːˑ˞βθχᵻⱱ")
    + list("0123456789")
    + ["\u0327", "\u0303", "\u032a", "\u032f", "\u0329", "ʰ", "ˤ", "ε", "↓", "#", '"', "↑", "\u033a", "\u033b"]
)

# What espeak-ng needs to speak Russian: the phoneme tables, the intonations, the Russian
# dictionary and the voice.
ESPEAK_FILES = ["phontab", "phonindex", "phondata", "intonations", "ru_dict", "lang/zle/ru"]


def metadata():
    return {
        "model_type": "vits",
        "comment": "piper",
        "language": "Russian",
        "voice": "ru",
        "has_espeak": "1",
        "n_speakers": "1",
        "sample_rate": str(SAMPLE_RATE),
        "add_blank": "0",
        "punctuation": "",
        "maintainer": "sorvel test voice",
    }


def build_model():
    const = lambda name, value: numpy_helper.from_array(np.asarray(value, dtype=np.float32), name)
    ramp = 2.0 * math.pi * np.arange(SAMPLES_PER_TOKEN, dtype=np.float64) / SAMPLE_RATE
    # A raised-cosine fade at each end of a token, so tokens join without clicks.
    fade = np.ones(SAMPLES_PER_TOKEN, dtype=np.float64)
    edge = SAMPLES_PER_TOKEN // 8
    fade[:edge] = 0.5 - 0.5 * np.cos(np.pi * np.arange(edge) / edge)
    fade[-edge:] = fade[:edge][::-1]
    initializers = [
        const("ramp", ramp.reshape(1, -1)),
        const("fade", (AMPLITUDE * fade).reshape(1, -1)),
        const("hz_per_id", [HZ_PER_ID]),
        const("base_hz", [BASE_HZ]),
        const("zero", [0.0]),
        numpy_helper.from_array(np.asarray([-1, 1], dtype=np.int64), "column"),
        numpy_helper.from_array(np.asarray([1, 1, -1], dtype=np.int64), "audio_shape"),
    ]
    nodes = [
        helper.make_node("Cast", ["input"], ["ids"], to=TensorProto.FLOAT),
        helper.make_node("Reshape", ["ids", "column"], ["ids_column"]),
        helper.make_node("Mul", ["ids_column", "hz_per_id"], ["hz_step"]),
        helper.make_node("Add", ["hz_step", "base_hz"], ["hz"]),
        helper.make_node("Mul", ["hz", "ramp"], ["phase"]),
        helper.make_node("Sin", ["phase"], ["tone"]),
        helper.make_node("Mul", ["tone", "fade"], ["faded"]),
        # The scales and lengths take part, as in a real voice, without changing the sound.
        helper.make_node("ReduceSum", ["scales"], ["scale_sum"], keepdims=0),
        helper.make_node("Cast", ["input_lengths"], ["length"], to=TensorProto.FLOAT),
        helper.make_node("Add", ["scale_sum", "length"], ["unused"]),
        helper.make_node("Mul", ["unused", "zero"], ["nothing"]),
        helper.make_node("Add", ["faded", "nothing"], ["samples"]),
        helper.make_node("Reshape", ["samples", "audio_shape"], ["output"]),
    ]
    graph = helper.make_graph(
        nodes,
        "piper-fixture",
        [
            helper.make_tensor_value_info("input", TensorProto.INT64, [1, "phonemes"]),
            helper.make_tensor_value_info("input_lengths", TensorProto.INT64, [1]),
            helper.make_tensor_value_info("scales", TensorProto.FLOAT, [3]),
        ],
        [helper.make_tensor_value_info("output", TensorProto.FLOAT, [1, 1, "samples"])],
        initializers,
    )
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", OPSET)],
                              producer_name="sorvel-piper-fixture")
    model.ir_version = 7
    for key, value in metadata().items():
        entry = model.metadata_props.add()
        entry.key = key
        entry.value = value
    onnx.checker.check_model(model)
    return model


def write_tokens(path):
    with open(path, "w", encoding="utf-8", newline="\n") as out:
        for index, symbol in enumerate(SYMBOLS):
            out.write(f"{symbol} {index}\n")


def copy_espeak(source, target):
    if os.path.exists(target):
        shutil.rmtree(target)
    for name in ESPEAK_FILES:
        destination = os.path.join(target, name)
        os.makedirs(os.path.dirname(destination), exist_ok=True)
        shutil.copyfile(os.path.join(source, name), destination)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("output", help="folder to write model.onnx, tokens.txt and espeak-ng-data/ into")
    parser.add_argument("--espeak-data", default="/usr/lib/x86_64-linux-gnu/espeak-ng-data",
                        help="Debian's espeak-ng-data (package espeak-ng-data)")
    args = parser.parse_args()
    os.makedirs(args.output, exist_ok=True)
    assert len(set(SYMBOLS)) == len(SYMBOLS), "a symbol is listed twice"
    with open(os.path.join(args.output, "model.onnx"), "wb") as out:
        out.write(build_model().SerializeToString())
    write_tokens(os.path.join(args.output, "tokens.txt"))
    copy_espeak(args.espeak_data, os.path.join(args.output, "espeak-ng-data"))


if __name__ == "__main__":
    main()

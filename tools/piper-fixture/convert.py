#!/usr/bin/python3
"""Writes a real Piper voice, as the hub gives it (<voice>.onnx and <voice>.onnx.json), in the
layout sherpa-onnx 1.13.4 loads for read-aloud: model.onnx with the metadata the engine's VITS
loader reads, tokens.txt from the voice's phoneme table, and espeak-ng-data/ cut to the voice's
language from Debian's espeak-ng-data, the data version the engine's espeak-ng reads."""

import argparse
import json
import os
import shutil

import onnx

COMMON_ESPEAK_FILES = ["phontab", "phonindex", "phondata", "intonations"]


def espeak_files(source, voice, dictionaries):
    """The tables, the language's dictionary (and those asked for) and every voice file of the
    language."""
    language = voice.split("-")[0]
    files = COMMON_ESPEAK_FILES + sorted({f"{language}_dict", *(f"{d}_dict" for d in dictionaries)})
    for folder, _, names in os.walk(os.path.join(source, "lang")):
        for name in names:
            if name.lower() == language or name.lower().startswith(language + "-"):
                files.append(os.path.relpath(os.path.join(folder, name), source))
    return sorted(files)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("model", help="the voice's .onnx file; its .onnx.json lies beside it")
    parser.add_argument("output", help="folder to write model.onnx, tokens.txt and espeak-ng-data/ into")
    parser.add_argument("--espeak-data", default="/usr/lib/x86_64-linux-gnu/espeak-ng-data",
                        help="Debian's espeak-ng-data (package espeak-ng-data)")
    parser.add_argument("--dictionary", action="append", default=[],
                        help="another language's dictionary to include (the application's install "
                             "of a read-aloud voice checks for ru_dict, its own language's)")
    args = parser.parse_args()

    with open(args.model + ".json", encoding="utf-8") as f:
        config = json.load(f)
    voice = config["espeak"]["voice"]
    model = onnx.load(args.model)
    meta = {"model_type": "vits", "comment": "piper", "language": config["language"]["name_english"],
            "voice": voice, "has_espeak": "1", "n_speakers": str(config["num_speakers"]),
            "sample_rate": str(config["audio"]["sample_rate"])}
    kept = [p for p in model.metadata_props if p.key not in meta]
    del model.metadata_props[:]
    model.metadata_props.extend(kept)
    for key, value in meta.items():
        entry = model.metadata_props.add()
        entry.key = key
        entry.value = value
    os.makedirs(args.output, exist_ok=True)
    onnx.save(model, os.path.join(args.output, "model.onnx"))

    with open(os.path.join(args.output, "tokens.txt"), "w", encoding="utf-8", newline="\n") as out:
        for symbol, ids in sorted(config["phoneme_id_map"].items(), key=lambda item: item[1][0]):
            out.write(f"{symbol} {ids[0]}\n")

    target = os.path.join(args.output, "espeak-ng-data")
    if os.path.exists(target):
        shutil.rmtree(target)
    for name in espeak_files(args.espeak_data, voice, args.dictionary):
        destination = os.path.join(target, name)
        os.makedirs(os.path.dirname(destination), exist_ok=True)
        shutil.copyfile(os.path.join(args.espeak_data, name), destination)


if __name__ == "__main__":
    main()

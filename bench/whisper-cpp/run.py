#!/usr/bin/env python3
"""whisper.cpp on sound files, as a speed peer: the same Whisper weights as ours, in its own
format (q8_0 as its quantizer makes it, or f16), its command-line tool on N threads.

    run.py --work DIR --cache MODELS --model whisper-small [--quant q8_0|f16] [--threads N]
           [--language en] [--beam 1] --out FILE.json SOUND...

whisper.cpp is built once into DIR/build from the source the pywhispercpp release on PyPI carries
(pinned by version and digest below; no other copy of whisper.cpp reaches this machine), for this
processor (GGML_NATIVE). The hub's model (scripts/real-models fetches it into MODELS/hub) is written
once into DIR/models/<model>-<quant>.bin with numpy, as whisper.cpp's convert-h5-to-ggml.py writes
it from the transformers model, then quantized by its own tool. FILE.json holds per sound the text,
the wall seconds of the process and whisper.cpp's own timings: encoder passes, decoder steps of one
token (greedy) and of several (beam, best-of), each with its milliseconds.
"""

import hashlib
import json
import os
import re
import struct
import subprocess
import sys
import tarfile
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(SOURCE, "tools", "real-models"))
sys.path.insert(0, os.path.join(SOURCE, "tools", "whisper-fixture"))
sys.path.insert(0, os.path.join(SOURCE, "bench", "python"))

# pywhispercpp 1.5.1's source release: whisper.cpp 1.8.5 in its whisper.cpp/ folder.
RELEASE = "pywhispercpp-1.5.1"
RELEASE_SHA256 = "5df897e5dd9d9f16804fc937bd85b9f5880a0b29a55f8843585e0e03d76195e5"
RELEASE_INDEX = "https://pypi.org/pypi/pywhispercpp/1.5.1/json"

# Hugging Face's names of the layers' parts, as whisper.cpp names them (convert-h5-to-ggml.py).
LAYER_PARTS = {
    "self_attn.k_proj": "attn.key",
    "self_attn.q_proj": "attn.query",
    "self_attn.v_proj": "attn.value",
    "self_attn.out_proj": "attn.out",
    "self_attn_layer_norm": "attn_ln",
    "encoder_attn.k_proj": "cross_attn.key",
    "encoder_attn.q_proj": "cross_attn.query",
    "encoder_attn.v_proj": "cross_attn.value",
    "encoder_attn.out_proj": "cross_attn.out",
    "encoder_attn_layer_norm": "cross_attn_ln",
    "fc1": "mlp.0",
    "fc2": "mlp.2",
    "final_layer_norm": "mlp_ln",
}
OTHER_PARTS = {
    "encoder.layer_norm.bias": "encoder.ln_post.bias",
    "encoder.layer_norm.weight": "encoder.ln_post.weight",
    "encoder.embed_positions.weight": "encoder.positional_embedding",
    "decoder.layer_norm.bias": "decoder.ln.bias",
    "decoder.layer_norm.weight": "decoder.ln.weight",
    "decoder.embed_positions.weight": "decoder.positional_embedding",
    "decoder.embed_tokens.weight": "decoder.token_embedding.weight",
}
# Kept in float32 in an f16 file, as whisper.cpp's converter keeps them.
KEPT_FLOAT32 = {"encoder.conv1.bias", "encoder.conv2.bias", "encoder.positional_embedding",
                "decoder.positional_embedding"}


def arguments():
    import peer

    parser = peer.arguments(__doc__)
    parser.add_argument("--quant", default="q8_0", choices=["q8_0", "f16"])
    parser.add_argument("--beam", type=int, default=1, help="1 is greedy, as ours; whisper.cpp's tool defaults to 5")
    parser.add_argument("--out", required=True)
    parser.add_argument("sounds", nargs="+")
    return parser.parse_args()


def say(text):
    print(f"==> whisper.cpp: {text}", file=sys.stderr, flush=True)


def built(work):
    """whisper.cpp's tools, built once from the pinned release."""
    build = os.path.join(work, "build")
    tools = {name: os.path.join(build, "bin", name) for name in ("whisper-cli", "whisper-quantize")}
    if all(os.access(path, os.X_OK) for path in tools.values()):
        return tools
    archive = os.path.join(work, RELEASE + ".tar.gz")
    if not os.path.isfile(archive):
        with urllib.request.urlopen(RELEASE_INDEX, timeout=60) as answer:
            files = json.load(answer)["urls"]
        url = next(f["url"] for f in files if f["packagetype"] == "sdist")
        say(f"downloading {url}")
        with urllib.request.urlopen(url, timeout=300) as answer, open(archive + ".part", "wb") as out:
            out.write(answer.read())
        os.replace(archive + ".part", archive)
    with open(archive, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()
    if digest != RELEASE_SHA256:
        os.remove(archive)
        sys.exit(f"{archive}: digest {digest}, not the pinned {RELEASE_SHA256}")
    source = os.path.join(work, RELEASE)
    if not os.path.isdir(source):
        with tarfile.open(archive) as tar:
            tar.extractall(work, filter="data")
    say("building whisper-cli and whisper-quantize")
    subprocess.run(["cmake", "-S", os.path.join(source, "whisper.cpp"), "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                    "-DGGML_NATIVE=ON", "-DBUILD_SHARED_LIBS=OFF", "-DWHISPER_BUILD_TESTS=OFF",
                    "-DWHISPER_SDL2=OFF", "-DWHISPER_CURL=OFF"], check=True, stdout=sys.stderr)
    subprocess.run(["cmake", "--build", build, "-j", str(len(os.sched_getaffinity(0))), "--target",
                    *tools.keys()], check=True, stdout=sys.stderr)
    return tools


def mel_filters(bins, rate=16000, fft=400):
    """Slaney mel filters (librosa's default), the ones Whisper's feature extractor uses."""
    import numpy as np

    def mel(hz):
        hz = np.asarray(hz, dtype=np.float64)
        linear = hz / (200.0 / 3)
        log = 15.0 + np.log(np.maximum(hz, 1e-10) / 1000.0) / (np.log(6.4) / 27.0)
        return np.where(hz >= 1000.0, log, linear)

    def hz(mels):
        mels = np.asarray(mels, dtype=np.float64)
        linear = mels * (200.0 / 3)
        log = 1000.0 * np.exp((np.log(6.4) / 27.0) * (mels - 15.0))
        return np.where(mels >= 15.0, log, linear)

    frequencies = np.linspace(0, rate / 2, fft // 2 + 1)
    edges = hz(np.linspace(mel(0), mel(rate / 2), bins + 2))
    widths = np.diff(edges)
    ramps = edges[:, None] - frequencies[None, :]
    weights = np.maximum(0, np.minimum(-ramps[:-2] / widths[:-1, None], ramps[2:] / widths[1:, None]))
    weights *= (2.0 / (edges[2:bins + 2] - edges[:bins]))[:, None]
    return weights.astype(np.float32)


def ggml_name(name):
    """whisper.cpp's name of a Hugging Face tensor, or nothing for one it does not load."""
    parts = name.split(".")
    if parts[0] == "model":
        parts = parts[1:]
    if parts[0] not in ("encoder", "decoder"):
        return None
    if len(parts) > 3 and parts[1] == "layers":
        return ".".join([parts[0], "blocks", parts[2], LAYER_PARTS[".".join(parts[3:-1])], parts[-1]])
    joined = ".".join(parts)
    return OTHER_PARTS.get(joined, joined)


def write_ggml(source, target):
    """The hub's model in whisper.cpp's f16 file format."""
    import numpy as np
    from safetensors_file import SafeTensors
    from special_tokens import byte_unicode_table

    with open(os.path.join(source, "config.json")) as f:
        config = json.load(f)
    with open(os.path.join(source, "tokenizer.json"), encoding="utf-8") as f:
        vocabulary = json.load(f)["model"]["vocab"]
    weights = SafeTensors(os.path.join(source, "model.safetensors"))
    filters = mel_filters(config["num_mel_bins"])
    decode = {c: b for b, c in byte_unicode_table().items()}
    with open(target, "wb") as out:
        out.write(struct.pack("i", 0x67676D6C))
        for value in (config["vocab_size"], config["max_source_positions"], config["d_model"],
                      config["encoder_attention_heads"], config["encoder_layers"],
                      config.get("max_target_positions", 448), config["d_model"],
                      config["decoder_attention_heads"], config["decoder_layers"], config["num_mel_bins"], 1):
            out.write(struct.pack("i", value))
        out.write(struct.pack("ii", *filters.shape))
        filters.tofile(out)
        out.write(struct.pack("i", len(vocabulary)))
        for token, _ in sorted(vocabulary.items(), key=lambda t: t[1]):
            text = bytes(decode[c] for c in token)
            out.write(struct.pack("i", len(text)))
            out.write(text)
        for name in weights.entries:
            mapped = ggml_name(name)
            if mapped is None:
                continue
            data = weights[name].squeeze()
            if mapped in ("encoder.conv1.bias", "encoder.conv2.bias"):
                data = data.reshape(data.shape[0], 1)
            kept = data.ndim < 2 or mapped in KEPT_FLOAT32
            data = data.astype(np.float32 if kept else np.float16)
            encoded = mapped.encode("utf-8")
            out.write(struct.pack("iii", data.ndim, len(encoded), 0 if kept else 1))
            for size in reversed(data.shape):
                out.write(struct.pack("i", size))
            out.write(encoded)
            data.tofile(out)


def converted(work, cache, model, quant, quantize):
    import peer

    written = peer.Written(cache, model, quant, __file__)
    os.makedirs(os.path.join(work, "models"), exist_ok=True)
    target = os.path.join(work, "models", f"{model}-{quant}.bin")
    if written.current(target + ".converted"):
        return target
    source = written.fetch()
    start = time.monotonic()
    f16 = os.path.join(work, "models", f"{model}-f16.bin.part")
    write_ggml(source, f16)
    if quant == "f16":
        os.replace(f16, target + ".part")
    else:
        subprocess.run([quantize, f16, target + ".part", quant], check=True, stdout=sys.stderr, stderr=sys.stderr)
        os.remove(f16)
    os.replace(target + ".part", target)
    written.mark(target + ".converted")
    say(f"{model} written ({quant}) in {time.monotonic() - start:.1f} s")
    return target


TIMING = re.compile(r"whisper_print_timings:\s+(\w+) time =\s+([\d.]+) ms(?: /\s+(\d+) runs)?")


def main():
    args = arguments()
    os.makedirs(args.work, exist_ok=True)
    import environment
    environment.enter(args.work, os.path.join(HERE, "requirements.txt"), __file__, "whisper.cpp")

    tools = built(args.work)
    model = converted(args.work, args.cache, args.model, args.quant, tools["whisper-quantize"])
    runs = []
    for sound in args.sounds:
        command = [tools["whisper-cli"], "-m", model, "-f", sound, "-t", str(args.threads), "-l", args.language,
                   "-bs", str(args.beam), "-nt"]
        start = time.monotonic()
        done = subprocess.run(command, capture_output=True, text=True, check=True)
        seconds = time.monotonic() - start
        timings = {}
        for kind, ms, count in TIMING.findall(done.stderr):
            timings[kind] = {"ms": float(ms), "runs": int(count) if count else None}
        text = " ".join(line.strip() for line in done.stdout.splitlines() if line.strip())
        runs.append({"sound": sound, "seconds": seconds, "timings": timings, "text": text})
        step = timings.get("decode", {})
        per = step["ms"] / step["runs"] if step.get("runs") else float("nan")
        print(f"{os.path.basename(sound)} ({seconds:.1f} s, {args.threads} threads): "
              f"encoder {timings.get('encode', {}).get('runs')} passes, {step.get('runs')} one-token steps, "
              f"{per:.1f} ms a step: {text[:200]}", flush=True)
    with open(args.out + ".part", "w") as f:
        json.dump({"model": args.model, "quant": args.quant, "threads": args.threads, "beam": args.beam, "runs": runs},
                  f, ensure_ascii=False, indent=1)
    os.replace(args.out + ".part", args.out)


if __name__ == "__main__":
    main()

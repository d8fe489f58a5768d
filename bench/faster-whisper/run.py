#!/usr/bin/env python3
"""faster-whisper on sound files, as the accuracy bench's peer: the same Whisper weights as ours,
converted to CTranslate2 (int8 or float32), transcribed long-form with its VAD on and then off.

    run.py --work DIR --cache MODELS --model whisper-tiny [--weights int8] [--threads N]
           [--language en|ru|auto] [--beam N] [--vad on|off|both] [--previous-text on|off]
           --out FILE.json SOUND...

The first run makes a virtual environment in DIR/venv from requirements.txt beside this file
(pinned, from PyPI) and runs again inside it; a later run finds it. The model is converted once into
DIR/models/<model>-<weights> from the hub's files in MODELS/hub (scripts/real-models fetches them),
without torch: the safetensors are read with numpy and laid into CTranslate2's Whisper spec, as
its transformers converter lays them. FILE.json holds per sound and VAD setting the segments and
their text, the transcription's wall and processor seconds (the model loaded) and the process's peak
resident memory so far; their text is also printed.
"""

import json
import os
import resource
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REQUIREMENTS = os.path.join(HERE, "requirements.txt")
SOURCE = os.path.dirname(os.path.dirname(HERE))
# The hub's names and pinned revisions of the models, as the project fetches them.
sys.path.insert(0, os.path.join(SOURCE, "tools", "real-models"))
sys.path.insert(0, os.path.join(SOURCE, "tools", "whisper-fixture"))
sys.path.insert(0, os.path.join(SOURCE, "bench", "python"))


def arguments():
    import peer

    parser = peer.arguments(__doc__)
    parser.add_argument("--weights", default="int8", choices=["int8", "float32"])
    parser.add_argument("--beam", type=int, default=5, help="faster-whisper's default is 5")
    parser.add_argument("--vad", default="both", choices=["on", "off", "both"])
    parser.add_argument("--previous-text", default="on", choices=["on", "off"],
                        help="each window decoded after the text before it, faster-whisper's default")
    parser.add_argument("--out", required=True)
    parser.add_argument("sounds", nargs="+")
    return parser.parse_args()


def whisper_spec(source):
    """CTranslate2's Whisper spec filled from the hub's files, as ct2-transformers-converter fills
    it from the transformers model (its WhisperLoader)."""
    import numpy as np
    from ctranslate2.specs import common_spec, whisper_spec as spec_module
    from tokenizers import Tokenizer

    with open(os.path.join(source, "config.json")) as f:
        config = json.load(f)
    with open(os.path.join(source, "generation_config.json")) as f:
        generation = json.load(f)
    from safetensors_file import SafeTensors

    weights = SafeTensors(os.path.join(source, "model.safetensors"))
    prefix = "model." if "model.encoder.conv1.weight" in weights else ""

    spec = spec_module.WhisperSpec(config["encoder_layers"], config["encoder_attention_heads"],
                                   config["decoder_layers"], config["decoder_attention_heads"])

    def linear(target, name, bias=True):
        target.weight = weights[name + ".weight"]
        if bias and name + ".bias" in weights:
            target.bias = weights[name + ".bias"]

    def norm(target, name):
        target.gamma = weights[name + ".weight"]
        target.beta = weights[name + ".bias"]

    def attention(target, name, self_attention):
        parts = [common_spec.LinearSpec() for _ in range(3)]
        for part, projection in zip(parts, ("q_proj", "k_proj", "v_proj")):
            linear(part, f"{name}.{projection}")
        # Whisper's key projection has no bias: the fused one holds zeros there.
        for part in parts:
            if not isinstance(getattr(part, "bias", None), np.ndarray):
                part.bias = np.zeros([part.weight.shape[0]], dtype=np.float32)

        def fuse(into, pieces):
            into.weight = np.concatenate([p.weight for p in pieces])
            into.bias = np.concatenate([p.bias for p in pieces])

        if self_attention:
            fuse(target.linear[0], parts)
        else:
            fuse(target.linear[0], parts[:1])
            fuse(target.linear[1], parts[1:])
        linear(target.linear[-1], f"{name}.out_proj")

    def layers(targets, name, cross):
        for i, layer in enumerate(targets):
            at = f"{name}.layers.{i}"
            attention(layer.self_attention, f"{at}.self_attn", True)
            norm(layer.self_attention.layer_norm, f"{at}.self_attn_layer_norm")
            if cross:
                attention(layer.attention, f"{at}.encoder_attn", False)
                norm(layer.attention.layer_norm, f"{at}.encoder_attn_layer_norm")
            linear(layer.ffn.linear_0, f"{at}.fc1")
            linear(layer.ffn.linear_1, f"{at}.fc2")
            norm(layer.ffn.layer_norm, f"{at}.final_layer_norm")

    encoder = prefix + "encoder"
    for conv in ("conv1", "conv2"):
        getattr(spec.encoder, conv).weight = weights[f"{encoder}.{conv}.weight"]
        getattr(spec.encoder, conv).bias = weights[f"{encoder}.{conv}.bias"]
    spec.encoder.position_encodings.encodings = weights[f"{encoder}.embed_positions.weight"]
    norm(spec.encoder.layer_norm, f"{encoder}.layer_norm")
    layers(spec.encoder.layer, encoder, False)

    decoder = prefix + "decoder"
    spec.decoder.embeddings.weight = weights[f"{decoder}.embed_tokens.weight"]
    spec.decoder.position_encodings.encodings = weights[f"{decoder}.embed_positions.weight"]
    norm(spec.decoder.layer_norm, f"{decoder}.layer_norm")
    layers(spec.decoder.layer, decoder, True)
    # The output projection is tied to the token embeddings unless the file has its own.
    spec.decoder.projection.weight = (weights["proj_out.weight"] if "proj_out.weight" in weights
                                      else weights[f"{decoder}.embed_tokens.weight"])

    tokenizer = Tokenizer.from_file(os.path.join(source, "tokenizer.json"))
    vocabulary = [token for token, _ in sorted(tokenizer.get_vocab(with_added_tokens=True).items(), key=lambda t: t[1])]
    vocabulary += ["<|%.2f|>" % (i * 0.02) for i in range(config["vocab_size"] - len(vocabulary))]
    spec.register_vocabulary(vocabulary)

    spec.config.suppress_ids = generation.get("suppress_tokens", config.get("suppress_tokens"))
    spec.config.suppress_ids_begin = generation.get("begin_suppress_tokens", config.get("begin_suppress_tokens"))
    heads = generation.get("alignment_heads")
    if heads is None:
        layers_count, heads_count = config["decoder_layers"], config["decoder_attention_heads"]
        heads = [[layer, head] for layer in range(layers_count // 2, layers_count) for head in range(heads_count)]
    spec.config.alignment_heads = heads
    spec.config.lang_ids = sorted(generation.get("lang_to_id", {}).values())
    return spec, config


def converted(work, cache, model, weights):
    """The model in CTranslate2's layout, converted once."""
    import peer

    written = peer.Written(cache, model, weights, __file__)
    target = os.path.join(work, "models", f"{model}-{weights}")
    if written.current(os.path.join(target, ".converted")):
        return target
    source = written.fetch()
    from ctranslate2.converters.converter import Converter

    start = time.monotonic()
    spec, config = whisper_spec(source)

    class Filled(Converter):
        def _load(self):
            return spec

    staging = target + f".staging-{os.getpid()}"
    Filled().convert(staging, quantization=weights, force=True)
    with open(os.path.join(source, "tokenizer.json"), "rb") as f, open(os.path.join(staging, "tokenizer.json"), "wb") as out:
        out.write(f.read())
    # What faster-whisper's feature extractor reads: large-v3's 128 mel bins.
    with open(os.path.join(staging, "preprocessor_config.json"), "w") as f:
        json.dump({"feature_size": config.get("num_mel_bins", 80)}, f)
    written.mark(os.path.join(staging, ".converted"))
    if os.path.exists(target):
        import shutil
        shutil.rmtree(target)
    os.rename(staging, target)
    print(f"==> faster-whisper: {model} converted ({weights}) in {time.monotonic() - start:.1f} s", file=sys.stderr, flush=True)
    return target


def main():
    args = arguments()
    os.makedirs(args.work, exist_ok=True)
    import environment
    environment.enter(args.work, REQUIREMENTS, __file__, "faster-whisper")
    import faster_whisper

    folder = converted(args.work, args.cache, args.model, args.weights)
    model = faster_whisper.WhisperModel(folder, device="cpu", compute_type=args.weights, cpu_threads=args.threads)
    language = None if args.language == "auto" else args.language
    runs = []
    for sound in args.sounds:
        for vad in {"on": (True,), "off": (False,), "both": (True, False)}[args.vad]:
            start, processor = time.monotonic(), time.process_time()
            segments, info = model.transcribe(sound, language=language, beam_size=args.beam, vad_filter=vad,
                                              condition_on_previous_text=args.previous_text == "on")
            # The segments are decoded as they are read.
            segments = [{"start": s.start, "end": s.end, "text": s.text.strip()} for s in segments]
            seconds = time.monotonic() - start
            peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024 / 1e9
            runs.append({"sound": sound, "vad": vad, "language": info.language, "seconds": seconds,
                         "cpu_seconds": time.process_time() - processor, "peak_GB": peak, "segments": segments})
            print(f"{os.path.basename(sound)} vad={'on' if vad else 'off'} ({seconds:.1f} s): "
                  + " ".join(s["text"] for s in segments), flush=True)
    with open(args.out + ".part", "w") as f:
        json.dump({"model": args.model, "weights": args.weights, "threads": args.threads, "beam": args.beam,
                   "previous_text": args.previous_text, "runs": runs},
                  f, ensure_ascii=False, indent=1)
    os.replace(args.out + ".part", args.out)


if __name__ == "__main__":
    main()

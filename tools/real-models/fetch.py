#!/usr/bin/python3
"""Brings real models from the Hugging Face hub by name and turns them into the engine's layouts
with the project's converters, into a cache outside the clone that later runs reuse.

    fetch.py [--cache DIR] NAME...     NAME: a model below, or a group (tests, run, bench)

Each model is downloaded into the cache's hub/ folder (checked against the size and digest the
hub names), converted into a staging folder beside its place and renamed into place once whole;
a model whose files or converter changed is converted again. The cache folder is printed last.
"""

import argparse
import contextlib
import fcntl
import hashlib
import os
import shutil
import subprocess
import sys
import time

import hub

HERE = os.path.dirname(os.path.abspath(__file__))
TOOLS = os.path.dirname(HERE)
WHISPER_FILES = ["config.json", "generation_config.json", "tokenizer.json", "model.safetensors"]
PIPER = ("rhasspy/piper-voices", "787e2bde51f316fdd6727dbe37b765f37c766413")

# name: (repository, pinned revision, files)
WHISPER = {
    "whisper-tiny": ("openai/whisper-tiny", "169d4a4341b33bc18d8881c4b69c2e104e1cc0af"),
    "whisper-base": ("openai/whisper-base", "e37978b90ca9030d5170a5c07aadb050351a65bb"),
    "whisper-small": ("openai/whisper-small", "973afd24965f72e36ca33b3055d56a652f456b4d"),
    "whisper-large-v3-turbo": ("openai/whisper-large-v3-turbo", "41f01f3fe87f28c78e2fbf8b568835947dd65ed9"),
}
VOICES = {
    "voice-en_US-ljspeech-medium": "en/en_US/ljspeech/medium/en_US-ljspeech-medium.onnx",
    "voice-en_US-john-medium": "en/en_US/john/medium/en_US-john-medium.onnx",
    "voice-en_GB-cori-high": "en/en_GB/cori/high/en_GB-cori-high.onnx",
}
# The tests' two voices; the benches hear a third besides.
TEST_VOICES = ["voice-en_US-ljspeech-medium", "voice-en_US-john-medium"]
GROUPS = {
    "tests": ["whisper-tiny", "whisper-tiny-int8", *TEST_VOICES],
    "run": ["whisper-large-v3-turbo-int8", "voice-en_US-ljspeech-medium"],
    "run-tiny": ["whisper-tiny-int8", "voice-en_US-ljspeech-medium"],
    "bench": ["whisper-tiny", "whisper-tiny-int8", "whisper-base", "whisper-base-int8", "whisper-small",
              "whisper-small-int8", "whisper-large-v3-turbo",
              "whisper-large-v3-turbo-int8", *VOICES],
}
NAMES = [*(n for w in WHISPER for n in (w, w + "-int8")), *VOICES]


def default_cache():
    if os.environ.get("SORVEL_MODEL_CACHE"):
        return os.environ["SORVEL_MODEL_CACHE"]
    base = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
    return os.path.join(base, "sorvel-models")


def say(text):
    print(f"==> real models: {text}", file=sys.stderr, flush=True)


def digest_of(paths, extra):
    digest = hashlib.sha256(extra.encode())
    for path in paths:
        with open(path, "rb") as f:
            digest.update(f.read())
    return digest.hexdigest()


@contextlib.contextmanager
def staging(cache, name):
    """A folder beside the model's place; renamed into place when the block ends well, else gone."""
    place = os.path.join(cache, name)
    stage = os.path.join(cache, f".{name}.staging-{os.getpid()}")
    shutil.rmtree(stage, ignore_errors=True)
    os.makedirs(stage)
    try:
        yield stage
        if os.path.exists(place):
            old = os.path.join(cache, f".{name}.old-{os.getpid()}")
            os.rename(place, old)
            os.rename(stage, place)
            shutil.rmtree(old)
        else:
            os.rename(stage, place)
    finally:
        shutil.rmtree(stage, ignore_errors=True)


def converted(cache, name, stamp):
    try:
        with open(os.path.join(cache, name, ".converted")) as f:
            return f.read().strip() == stamp
    except OSError:
        return False


def run(command):
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if result.returncode != 0:
        raise SystemExit(f"real models: {' '.join(command)} failed:\n{result.stdout}")


def whisper(cache, name):
    base = name.removesuffix("-int8")
    repo, revision = WHISPER[base]
    tool = os.path.join(TOOLS, "whisper-fixture")
    stamp = digest_of([os.path.join(tool, file) for file in ("convert.py", "layout.py", "special_tokens.py", "safetensors_file.py")],
                      f"{repo}@{revision}")
    if converted(cache, name, stamp):
        return
    source = os.path.join(cache, "hub", repo, revision)
    for path in WHISPER_FILES:
        hub.download(repo, revision, path, os.path.join(source, path))
    start = time.monotonic()
    with staging(cache, name) as stage:
        run([sys.executable, os.path.join(tool, "convert.py"), source, stage, "--name", repo.split("/")[-1],
             "--weights", "int8" if name.endswith("-int8") else "fp32"])
        with open(os.path.join(stage, ".converted"), "w") as f:
            f.write(stamp + "\n")
    say(f"{name} converted in {time.monotonic() - start:.1f} s")


def voice(cache, name):
    repo, revision = PIPER
    path = VOICES[name]
    tool = os.path.join(TOOLS, "piper-fixture", "convert.py")
    stamp = digest_of([tool], f"{repo}@{revision}/{path}")
    if converted(cache, name, stamp):
        return
    source = os.path.join(cache, "hub", repo, revision)
    for file in (path, path + ".json"):
        hub.download(repo, revision, file, os.path.join(source, file))
    with staging(cache, name) as stage:
        # The application's read-aloud install checks for the Russian dictionary it reads with.
        run([sys.executable, tool, os.path.join(source, path), stage, "--dictionary", "ru"])
        with open(os.path.join(stage, ".converted"), "w") as f:
            f.write(stamp + "\n")
    say(f"{name} converted")


def repository_of(name):
    return PIPER[0] + "/" + VOICES[name] if name in VOICES else WHISPER[name.removesuffix("-int8")][0]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("names", nargs="+", help=", ".join([*GROUPS, *NAMES]))
    parser.add_argument("--cache", default=default_cache(), help="default: $SORVEL_MODEL_CACHE, else "
                        "$XDG_CACHE_HOME/sorvel-models")
    parser.add_argument("--layout", metavar="DIR",
                        help="link the Whisper model and the voice fetched into DIR/whisper and DIR/voice, the "
                             "layout the development server serves (make run)")
    args = parser.parse_args()
    names = []
    for name in args.names:
        for each in GROUPS.get(name, [name]):
            if each not in NAMES:
                parser.error(f"no model is named {each}")
            if each not in names:
                names.append(each)
    os.makedirs(args.cache, exist_ok=True)
    with open(os.path.join(args.cache, ".lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        for name in names:
            try:
                (voice if name in VOICES else whisper)(args.cache, name)
            except hub.NotServed as error:
                print(f"real models: {name} ({repository_of(name)}) could not be fetched: {error.reason}.\n"
                      f"real models: nothing of it was kept. Put a converted copy in {args.cache}/{name}/, "
                      f"or name a folder holding {name}/ in SORVEL_TEST_MODELS for the tests; "
                      f"make run SORVEL_DEV_MODELS=DIR serves the models in DIR/whisper and DIR/voice.",
                      file=sys.stderr)
                return 2
    if args.layout:
        os.makedirs(args.layout, exist_ok=True)
        for role, chosen in (("whisper", [n for n in names if n.startswith("whisper-")]),
                             ("voice", [n for n in names if n in VOICES])):
            if not chosen:
                continue
            link = os.path.join(args.layout, role)
            if os.path.islink(link) or os.path.exists(link):
                os.remove(link)
            os.symlink(os.path.join(args.cache, chosen[0]), link)
    say(f"{', '.join(names)} ready in {args.cache}")
    print(args.cache)
    return 0


if __name__ == "__main__":
    sys.exit(main())

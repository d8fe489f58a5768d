"""What the speed and accuracy peers' scripts share: their common options, and a model of the
hub's written once into a peer's own format, marked with what it was made from."""

import argparse
import hashlib
import os


def arguments(doc):
    """A parser with the options every peer takes; the script adds its own."""
    parser = argparse.ArgumentParser(description=doc, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--work", required=True)
    parser.add_argument("--cache", required=True, help="the real models' cache (scripts/real-models)")
    parser.add_argument("--model", required=True, help="whisper-tiny, whisper-small, whisper-large-v3-turbo, …")
    parser.add_argument("--threads", type=int, default=4)
    parser.add_argument("--language", default="en", help="a Whisper language code, or auto")
    return parser


class Written:
    """A peer's copy of one of the hub's models, made from its files (`source`, fetched by `fetch`)
    by `script` in a form (`kind`): a marker file holds the stamp of what it was made from, and the
    copy is current while the stamp is the same."""

    def __init__(self, cache, model, kind, script):
        import fetch

        self.repo, self.revision = fetch.WHISPER[model]
        self.source = os.path.join(cache, "hub", self.repo, self.revision)
        with open(script, "rb") as f:
            self.stamp = f"{self.repo}@{self.revision} {kind} " + hashlib.sha256(f.read()).hexdigest()[:16]

    def current(self, marker):
        try:
            with open(marker) as f:
                return f.read().strip() == self.stamp
        except OSError:
            return False

    def fetch(self):
        import fetch
        import hub

        for path in fetch.WHISPER_FILES:
            hub.download(self.repo, self.revision, path, os.path.join(self.source, path))
        return self.source

    def mark(self, marker):
        with open(marker, "w") as f:
            f.write(self.stamp + "\n")

"""Files of a model repository on the Hugging Face hub, by name and pinned revision, as a user's
client loads them: the plain resolve address, the size and digest the hub names checked, each file
written to a temporary beside its place and renamed only when whole."""

import hashlib
import os
import sys
import time
import urllib.error
import urllib.parse
import urllib.request

ENDPOINT = os.environ.get("HF_ENDPOINT", "https://huggingface.co").rstrip("/")
TIMEOUT = float(os.environ.get("HF_HUB_DOWNLOAD_TIMEOUT", "60"))


class NotServed(Exception):
    """The hub did not give the file: not served, or not reachable."""

    def __init__(self, repo, path, reason):
        super().__init__(f"{repo}: {path}: {reason}")
        self.repo = repo
        self.path = path
        self.reason = reason


def _url(repo, revision, path):
    return f"{ENDPOINT}/{repo}/resolve/{revision}/{urllib.parse.quote(path)}"


class _NoRedirect(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, *args, **kwargs):
        return None


def _expected(repo, revision, path):
    """The size and digest the hub names for the file: an LFS file's sha256 (X-Linked-Etag, or
    the ETag when it is one), else the git blob's sha1."""
    request = urllib.request.Request(_url(repo, revision, path), method="HEAD",
                                     headers={"Accept-Encoding": "identity"})
    opener = urllib.request.build_opener(_NoRedirect)
    try:
        with opener.open(request, timeout=TIMEOUT) as answer:
            headers = answer.headers
    except urllib.error.HTTPError as error:
        if error.code in (301, 302, 303, 307, 308):
            headers = error.headers
        else:
            raise NotServed(repo, path, f"the hub answered {error.code}") from None
    except (urllib.error.URLError, OSError) as error:
        raise NotServed(repo, path, f"the hub did not answer ({error})") from None
    etag = (headers.get("X-Linked-Etag") or headers.get("ETag") or "").strip('W/"')
    size = headers.get("X-Linked-Size") or headers.get("Content-Length")
    return (int(size) if size else None), etag.lower()


def _blob_sha1(path):
    digest = hashlib.sha1(f"blob {os.path.getsize(path)}\0".encode())
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def _sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def _check(temporary, repo, path, size, etag):
    if size is not None and os.path.getsize(temporary) != size:
        raise NotServed(repo, path, f"{os.path.getsize(temporary)} bytes came instead of {size}")
    if len(etag) == 64 and _sha256(temporary) != etag:
        raise NotServed(repo, path, "its sha256 is not the one the hub names")
    if len(etag) == 40 and _blob_sha1(temporary) != etag:
        raise NotServed(repo, path, "its git hash is not the one the hub names")


class _Progress:
    def __init__(self, label, total):
        self.label = label
        self.total = total
        self.done = 0
        self.shown = 0.0
        self.start = time.monotonic()

    def add(self, count):
        self.done += count
        now = time.monotonic()
        if now - self.shown >= 1.0 or (self.total and self.done >= self.total):
            self.shown = now
            if self.total:
                share = f"{100 * self.done / self.total:5.1f} % of {self.total / 1e6:.1f} MB"
            else:
                share = f"{self.done / 1e6:.1f} MB"
            print(f"    {self.label}: {share}", file=sys.stderr, flush=True)


def download(repo, revision, path, target):
    """Brings repo's file at revision to target, unless a checked copy is there already."""
    if os.path.isfile(target):
        return target
    size, etag = _expected(repo, revision, path)
    os.makedirs(os.path.dirname(target), exist_ok=True)
    temporary = os.path.join(os.path.dirname(target), f".{os.path.basename(target)}.part-{os.getpid()}")
    progress = _Progress(f"{repo}/{path}", size)
    try:
        try:
            with urllib.request.urlopen(_url(repo, revision, path), timeout=TIMEOUT) as answer, \
                    open(temporary, "wb") as out:
                for block in iter(lambda: answer.read(1 << 20), b""):
                    out.write(block)
                    progress.add(len(block))
                out.flush()
                os.fsync(out.fileno())
        except urllib.error.HTTPError as error:
            raise NotServed(repo, path, f"the hub answered {error.code}") from None
        except (urllib.error.URLError, OSError) as error:
            raise NotServed(repo, path, f"the download broke off ({error})") from None
        _check(temporary, repo, path, size, etag)
        os.rename(temporary, target)
    finally:
        if os.path.exists(temporary):
            os.remove(temporary)
    return target

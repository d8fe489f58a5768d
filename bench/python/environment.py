"""A bench script's own virtual environment, made from the pinned requirements beside it."""

import hashlib
import os
import subprocess
import sys


def enter(work, requirements, script, name):
    """Runs `script` again inside DIR/venv of `work`, made or brought up to date from `requirements`;
    returns at once when already inside it."""
    venv = os.path.join(work, "venv")
    python = os.path.join(venv, "bin", "python")
    if os.path.realpath(sys.prefix) == os.path.realpath(venv):
        return
    with open(requirements, "rb") as f:
        wanted = hashlib.sha256(f.read()).hexdigest()
    stamp = os.path.join(venv, ".requirements.sha256")
    try:
        with open(stamp) as f:
            current = f.read().strip()
    except OSError:
        current = None
    if current != wanted:
        print(f"==> {name}: installing {requirements} into {venv}", file=sys.stderr, flush=True)
        subprocess.run([sys.executable, "-m", "venv", "--clear", venv], check=True)
        subprocess.run([python, "-m", "pip", "install", "--quiet", "--disable-pip-version-check", "-r", requirements],
                       check=True, stdout=sys.stderr)
        with open(stamp, "w") as f:
            f.write(wanted + "\n")
    os.execv(python, [python, os.path.abspath(script), *sys.argv[1:]])

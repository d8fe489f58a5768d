#!/usr/bin/env python3
"""Whether the transcription's lanes would gain by batching their decoder steps into one call.

    run.py --work DIR --model FOLDER [--lanes 4] [--seconds 6] [--offset 60]

FOLDER is a model folder our converters write, with the decoder's step form
(decoder-steps.int8.onnx, else decoder-steps.onnx). The worker's lanes each run their steps on
their own thread, one session shared, one intra-op thread a call. This runs the same step on the
same cores (pin the process with taskset to --lanes cores) in three layouts and prints the lanes'
steps per second of each:

  apart    --lanes threads, each calling a step of one piece (what the worker does);
  pairs    --lanes/2 threads, each calling a step of two pieces on two intra-op threads;
  together one thread calling a step of --lanes pieces on --lanes intra-op threads.

The caches are random at the given offset, as long as a piece's window (1500 frames): a step's
time does not depend on their values. The first run makes a virtual environment in DIR/venv with
the onnxruntime release the sherpa-onnx package ships (requirements.txt beside this file).
"""

import argparse
import os
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "python"))


def arguments():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--work", required=True)
    parser.add_argument("--model", required=True)
    parser.add_argument("--lanes", type=int, default=4)
    parser.add_argument("--seconds", type=float, default=6)
    parser.add_argument("--offset", type=int, default=60)
    return parser.parse_args()


def step_form(folder):
    for name in ("decoder-steps.int8.onnx", "decoder-steps.onnx"):
        path = os.path.join(folder, name)
        if os.path.isfile(path):
            return path
    sys.exit(f"{folder}: no decoder-steps.int8.onnx or decoder-steps.onnx")


def session(ort, path, threads):
    options = ort.SessionOptions()
    options.intra_op_num_threads = threads
    options.inter_op_num_threads = 1
    # As the worker's lanes run: no spinning between calls.
    options.add_session_config_entry("session.intra_op.allow_spinning", "0")
    return ort.InferenceSession(path, options, providers=["CPUExecutionProvider"])


def feed(np, model, pieces, offset, seed):
    inputs = {i.name: i for i in model.get_inputs()}
    rng = np.random.default_rng(seed)
    out = {"tokens": np.full((pieces, 1), 1000, np.int64), "offset": np.array([offset], np.int64)}
    for name, value in inputs.items():
        if name in out:
            continue
        shape = [pieces] + [1500 if isinstance(d, str) else d for d in value.shape[1:]]
        out[name] = (rng.standard_normal(shape, dtype=np.float32) * 0.1).astype(np.float32)
    return out


def layout(ort, np, path, callers, pieces, seconds, offset):
    """Lanes' steps per second with `callers` threads each stepping `pieces` pieces a call."""
    # One intra-op thread runs on its caller, so those callers share a session as the lanes do; a
    # pool is a session's own, so callers of pooled steps get one each.
    shared = session(ort, path, 1) if pieces == 1 else None
    models = [shared or session(ort, path, pieces) for _ in range(callers)]
    feeds = [feed(np, models[seed], pieces, offset, seed) for seed in range(callers)]
    for model, f in zip(models, feeds):
        model.run(None, f)
    counts = [0] * callers
    start = threading.Barrier(callers + 1)
    stop = time.monotonic() + seconds + 1

    def caller(index):
        start.wait()
        while time.monotonic() < stop:
            models[index].run(None, feeds[index])
            counts[index] += 1

    threads = [threading.Thread(target=caller, args=(i,)) for i in range(callers)]
    for t in threads:
        t.start()
    start.wait()
    began = time.monotonic()
    for t in threads:
        t.join()
    return sum(counts) * pieces / (time.monotonic() - began)


def main():
    args = arguments()
    os.makedirs(args.work, exist_ok=True)
    import environment
    environment.enter(args.work, os.path.join(HERE, "requirements.txt"), __file__, "decoder-steps")
    import numpy as np
    import onnxruntime as ort

    path = step_form(args.model)
    cores = len(os.sched_getaffinity(0))
    print(f"{path}: onnxruntime {ort.__version__}, {args.lanes} lanes on {cores} cores, offset {args.offset}", flush=True)
    layouts = [("apart", args.lanes, 1)]
    if args.lanes % 2 == 0 and args.lanes > 2:
        layouts.append(("pairs", args.lanes // 2, 2))
    if args.lanes > 1:
        layouts.append(("together", 1, args.lanes))
    apart = None
    for name, callers, pieces in layouts:
        rate = layout(ort, np, path, callers, pieces, args.seconds, args.offset)
        apart = apart or rate
        print(f"{name:9s} {callers} caller(s) × {pieces} piece(s): {rate:7.1f} steps/s, "
              f"{1000 / rate * args.lanes:6.1f} ms a lane's step, {rate / apart:.2f}× apart", flush=True)


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Writes speaker models in the layouts sherpa-onnx 1.13.4 loads.

Output folder: segmentation.onnx (a pyannote-style powerset segmentation model) and
embedding.onnx (a 3D-Speaker-style speaker-embedding model of 192 values fed the 80-band fbank
features sherpa computes), each with the metadata the engine reads.

The default models are tiny and biased so the diarization pipeline has something to handle:
segmentation marks one speaker wherever the signal is loud, silence elsewhere; the embedding is a
fixed projection of the averaged spectral shape of the loud frames, so pieces of one voice give
nearly one vector and two voices with different pitch and timbre give different ones. What they
say means nothing. With --real the models have the real dimensions (pyannote segmentation-3.0:
SincNet-sized front end, four bidirectional LSTM layers; a CAM++ of 192 values) and random
weights, for timing only (random_models.py holds both). With --features the models compute real
signal features in plain ONNX operators and tell espeak-ng voices apart (features.py). The output
is byte-for-byte reproducible for the same options.
"""

import argparse
import os

SAMPLE_RATE = 16000
WINDOW_SIZE = 10 * SAMPLE_RATE
RECEPTIVE_FIELD_SIZE = 991
RECEPTIVE_FIELD_SHIFT = 270
NUM_SPEAKERS = 3
POWERSET_MAX_CLASSES = 2
NUM_CLASSES = 1 + NUM_SPEAKERS + NUM_SPEAKERS * (NUM_SPEAKERS - 1) // 2
FEATURE_DIM = 80
EMBEDDING_DIM = 192

# The tiny embedding looks at the lowest mel bands (up to about 600 Hz), where pitch and the
# first formant lie and the words matter least.
SHAPE_BANDS = 20
# The mean spectral shape there (a band's log-mel less the frame's mean over all bands, loud
# frames only) of the test voices, espeak-ng "ru+m3" at pitch 30 and "ru+f3" at pitch 75, as
# sherpa's fbank gives it (measured with --probe). The tiny embedding measures how a voice
# departs from it, so the two voices point opposite ways.
REFERENCE_SHAPE = [-6.21, -5.71, -4.91, -4.32, -3.74, -3.20, -2.67, -1.42, -0.36, -0.05, -0.16, -0.52,
                   -0.68, -0.54, -0.31, 0.22, 0.57, 0.48, -0.06, -0.73]


def segmentation_metadata():
    return {
        "model_type": "pyannote-segmentation-3.0",
        "version": "1",
        "maintainer": "sorvel",
        "num_speakers": NUM_SPEAKERS,
        "powerset_max_classes": POWERSET_MAX_CLASSES,
        "num_classes": NUM_CLASSES,
        "sample_rate": SAMPLE_RATE,
        "window_size": WINDOW_SIZE,
        "receptive_field_size": RECEPTIVE_FIELD_SIZE,
        "receptive_field_shift": RECEPTIVE_FIELD_SHIFT,
    }


def embedding_metadata():
    return {
        "framework": "3d-speaker",
        "language": "Russian",
        "comment": "random-weight test model",
        "sample_rate": SAMPLE_RATE,
        "output_dim": EMBEDDING_DIM,
        "normalize_samples": 1,
    }


def with_metadata(model, meta):
    """The model as sherpa reads it: its producer and the metadata entries, in that order."""
    model.producer_name = "sorvel-speaker-fixture"
    model.producer_version = "1"
    del model.metadata_props[:]
    for key, value in meta.items():
        entry = model.metadata_props.add()
        entry.key = key
        entry.value = str(value)
    return model


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("output", help="folder to write the models into")
    parser.add_argument("--seed", type=int, default=20240702)
    parser.add_argument("--real", action="store_true",
                        help="random models of the real sizes, for the benchmark (about 35 MB)")
    parser.add_argument("--features", action="store_true",
                        help="deterministic models that compute signal features and tell voices apart")
    parser.add_argument("--energy-threshold", type=float, default=-4.5,
                        help="log10 of the mean square above which the tiny segmentation hears speech")
    parser.add_argument("--probe", action="store_true",
                        help="tiny embedding that returns the averaged shape itself (for calibration)")
    args = parser.parse_args()
    os.makedirs(args.output, exist_ok=True)

    if args.features:
        import features
        meta = embedding_metadata()
        meta["comment"] = "signal-feature test model"
        features.generate(args.output, segmentation_metadata(), meta, RECEPTIVE_FIELD_SIZE, RECEPTIVE_FIELD_SHIFT,
                          NUM_CLASSES, args.seed)
        return
    import random_models
    random_models.write(args)


if __name__ == "__main__":
    main()

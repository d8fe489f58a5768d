"""Deterministic speaker models that compute real signal features, in plain ONNX operators.

The segmentation hears speech where the signal's energy over the engine's receptive field is
above -45 dBFS, slightly widened so the gaps between words stay inside a turn. Like a real one it
tells the voices of its window apart, so the engine embeds each voice's speech on its own: the
spectral shape of each frame, averaged over the speech of about half a second, is projected on
the one direction along which espeak-ng's voices spread most (a discriminant fitted here), and the
speech on either side of the point in the widest gap between the voices' centres is one local
speaker each (espeak-ng's male variants fall on one side, its female ones on the other). A local
speaker with under a second of the window marks nobody, so no embedding rests on a few frames.
Were the window's speech all one local speaker, every window that holds both voices would be
embedded as their blend, and the clustering would part the recording by time instead of by voice.
The engine's clustering of the embeddings names the voices across windows.

The embedding averages, over the frames within 6 nats of the piece's loudest, three views of the
80-band log-mel frames sherpa computes: the spectral shape (each band less the frame's mean), the
autocorrelation across the lowest 30 bands of their detail (the harmonic comb of the pitch) and
20 cepstral coefficients of the shape. A linear discriminant projection fitted on espeak-ng
voices, synthesised here, maps the averages to 16 values, spread over the 192 outputs by a fixed
orthonormal matrix. Pieces of one voice of a few seconds then agree closely and voices of another
pitch or timbre point elsewhere.

Needs numpy, onnx, espeak-ng and sox; the same espeak-ng gives the same files.
"""

import os
import subprocess
import tempfile

# One thread for the linear algebra: the same sums in the same order give the same file.
for variable in ("OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS", "MKL_NUM_THREADS"):
    os.environ[variable] = "1"

import numpy as np  # noqa: E402
import onnx  # noqa: E402
from onnx import TensorProto, helper, numpy_helper  # noqa: E402

from generate import with_metadata  # noqa: E402

SAMPLE_RATE = 16000
FEATURE_DIM = 80
EMBEDDING_DIM = 192
LOW_BANDS = 30
SMOOTH_BANDS = 5
LAGS = 14
CEPSTRA = 20
PROJECTED = 16
LOUD_NATS = 6.0
LOUD_SLOPE = 2.0
# The segmentation: speech above 10^-4.5 of mean square, widened by four frames either side; a
# local speaker with under a tenth of the window marks nobody; where a voice lies is measured on
# 512-sample spectra and averaged over 31 frames (about half a second).
SPEECH_THRESHOLD = -4.5
SPEECH_SLOPE = 4.0
WIDEN = 9
LEAST_SPEECH = 0.1
SPECTRUM_SIZE = 512
VOICE_FRAMES = 31
VOICE_SLOPE = 4.0

# The voices the projection learns to tell apart (espeak-ng voice, pitch), each a class of its
# own, and the sentences each of them says. The tests' own voices and sentences are not among
# the sentences, so what the tests measure was not fitted.
TRAINING_VOICES = [
    ("ru", 50), ("ru", 20), ("ru", 80), ("ru+m1", 40), ("ru+m2", 55), ("ru+m3", 30), ("ru+m3", 60),
    ("ru+m4", 35), ("ru+m5", 25), ("ru+m6", 45), ("ru+m7", 45), ("ru+f1", 60), ("ru+f1", 85),
    ("ru+f2", 70), ("ru+f3", 75), ("ru+f3", 50), ("ru+f4", 65), ("ru+f5", 80),
]
TRAINING_SENTENCES = [
    "Давайте начнём с бюджета на следующий квартал.",
    "Сроки сдвигаются на неделю из-за поставщика.",
    "Клиент просит показать демо в пятницу утром.",
    "Мы решили отказаться от старой системы учёта.",
    "Проверьте, пожалуйста, цифры в таблице ещё раз.",
    "Вчера вечером шёл сильный дождь, и дороги затопило.",
    "Кто возьмёт на себя переговоры с партнёрами из Казани?",
    "Мне кажется, нам нужно больше времени на тестирование.",
    "Запустим рекламную кампанию в начале следующего месяца.",
    "Отличная идея, давай попробуем прямо сегодня.",
    "Сколько стоит доставка в северные регионы?",
    "Я думаю, что это не самый удачный вариант.",
    "Покажи, пожалуйста, последние результаты опроса.",
    "Встретимся в среду в десять утра в переговорной.",
    "Обязательно запишите все замечания заказчика.",
    "Нужно согласовать договор с юристами до четверга.",
]


def synthesize(voice, pitch, text, folder):
    spoken = os.path.join(folder, "spoken.wav")
    resampled = os.path.join(folder, "speech.raw")
    subprocess.run(["espeak-ng", "-v", voice, "-p", str(pitch), "-s", "160", "-w", spoken, text], check=True)
    # No dither: the same speech gives the same samples.
    subprocess.run(["sox", "--no-dither", spoken, "-r", str(SAMPLE_RATE), "-b", "16", "-c", "1", "-e",
                    "signed-integer", "-t", "raw", resampled], check=True, stderr=subprocess.DEVNULL)
    return np.fromfile(resampled, dtype="<i2").astype(np.float32) / 32768.0


def mel(frequency):
    return 1127.0 * np.log(1.0 + frequency / 700.0)


def mel_banks(fft_size=512, low=20.0, high=SAMPLE_RATE / 2 - 400.0):
    """The triangular filters of kaldi's fbank, as sherpa configures it."""
    bins = fft_size // 2
    low_mel, high_mel = mel(low), mel(high)
    step = (high_mel - low_mel) / (FEATURE_DIM + 1)
    at = mel(np.arange(bins) * SAMPLE_RATE / fft_size)
    banks = np.zeros((FEATURE_DIM, bins + 1), np.float64)
    for band in range(FEATURE_DIM):
        left, centre, right = low_mel + band * step, low_mel + (band + 1) * step, low_mel + (band + 2) * step
        banks[band, :bins] = np.maximum(0.0, np.minimum((at - left) / (centre - left), (right - at) / (right - centre)))
    return banks


def fbank(samples):
    """80-band log-mel frames as sherpa's extractor makes them: 25 ms povey windows every 10 ms,
    DC removed, pre-emphasis 0.97, power spectrum, no dither, edges reflected."""
    shift, length = 160, 400
    count = (len(samples) + shift // 2) // shift
    starts = np.arange(count) * shift + shift // 2 - length // 2
    index = starts[:, None] + np.arange(length)[None, :]
    index = np.where(index < 0, -index - 1, index)
    index = np.where(index >= len(samples), 2 * len(samples) - index - 1, index)
    frames = samples[index].astype(np.float64)
    frames -= frames.mean(axis=1, keepdims=True)
    emphasised = frames.copy()
    emphasised[:, 1:] -= 0.97 * frames[:, :-1]
    emphasised[:, 0] -= 0.97 * frames[:, 0]
    window = np.power(0.5 - 0.5 * np.cos(2 * np.pi * np.arange(length) / (length - 1)), 0.85)
    power = np.abs(np.fft.rfft(emphasised * window, 512, axis=1)) ** 2
    return np.log(np.maximum(power @ mel_banks().T, np.finfo(np.float32).eps)).astype(np.float32)


def spectrum_window():
    return (0.5 - 0.5 * np.cos(2 * np.pi * np.arange(SPECTRUM_SIZE) / SPECTRUM_SIZE)).astype(np.float32)


def segmentation_frames(samples, receptive_field, shift):
    """What the segmentation graph measures of each of its frames, in numpy: the spectral shape of
    the log-mel spectrum (each band less the frame's mean) and how loud the frame is (0 to 1)."""
    count = (len(samples) - receptive_field) // shift + 1
    fields = samples[np.arange(count)[:, None] * shift + np.arange(receptive_field)[None, :]].astype(np.float64)
    loud = SPEECH_SLOPE * (np.log10((fields * fields).mean(axis=1) + 1e-10) - SPEECH_THRESHOLD)
    spans = samples[(np.arange(count)[:, None] + 1) * shift + np.arange(SPECTRUM_SIZE)[None, :]]
    power = np.abs(np.fft.rfft(spans * spectrum_window(), SPECTRUM_SIZE, axis=1)) ** 2
    frames = np.log(np.maximum(power @ mel_banks(SPECTRUM_SIZE).T, np.finfo(np.float32).eps))
    return frames - frames.mean(axis=1, keepdims=True), 1.0 / (1.0 + np.exp(-loud))


def voice_averages(shape, loudness):
    """The shapes averaged over the speech of VOICE_FRAMES frames around each frame, as the graph does."""
    kernel = np.ones(VOICE_FRAMES)
    weighted = np.stack([np.convolve(shape[:, band] * loudness, kernel, "same") for band in range(shape.shape[1])],
                        axis=1)
    return weighted / (np.convolve(loudness, kernel, "same")[:, None] + 1e-6)


def voice_positions(classes, receptive_field, shift):
    """Per voice, the averaged shapes of its speech frames."""
    out = []
    for recordings in classes:
        averages = []
        for samples in recordings:
            shape, loudness = segmentation_frames(samples, receptive_field, shift)
            averages.append(voice_averages(shape, loudness)[loudness > 0.5])
        out.append(np.concatenate(averages))
    return out


def fit_voice_line(classes, receptive_field, shift):
    """The direction of the spectral shape along which the voices' centres spread most, and the
    point on it in the middle of the widest gap between two centres, which the voices lie on either
    side of."""
    positions = voice_positions(classes, receptive_field, shift)
    features = np.concatenate(positions)
    labels = np.concatenate([np.full(len(p), label) for label, p in enumerate(positions)])
    mean, direction = discriminant(features, labels, 1)
    direction = direction[:, 0] * np.sign(direction[np.argmax(np.abs(direction[:, 0])), 0])
    centres = np.sort([((p - mean) @ direction).mean() for p in positions])
    widest = np.argmax(np.diff(centres))
    offset = mean @ direction + (centres[widest] + centres[widest + 1]) / 2
    direction = np.round(direction, 4).astype(np.float32)
    return direction, np.array(np.round(offset, 4), np.float32)


def report_voice_line(classes, direction, offset, receptive_field, shift):
    """Which voices the line puts on its upper side, and how well held-out speech of each voice
    keeps to its side, as one line."""
    kept = []
    upper = []
    for (voice, pitch), positions in zip(TRAINING_VOICES, voice_positions(classes, receptive_field, shift)):
        share = (positions @ direction > offset).mean()
        kept.append(max(share, 1 - share))
        if share > 0.5:
            upper.append(f"{voice} {pitch}")
    print(f"segmentation: upper side {', '.join(upper)}; each voice's speech keeps to its side for at least "
          f"{min(kept):.0%} of its frames (mean {np.mean(kept):.0%})")


def smoothing_matrix():
    """Column b averages bands b-2 … b+2 of the low bands (the edge band repeated)."""
    matrix = np.zeros((LOW_BANDS, LOW_BANDS), np.float32)
    half = SMOOTH_BANDS // 2
    for band in range(LOW_BANDS):
        for offset in range(-half, half + 1):
            matrix[min(max(band + offset, 0), LOW_BANDS - 1), band] += 1.0 / SMOOTH_BANDS
    return matrix


def cepstrum_matrix():
    bands = np.arange(FEATURE_DIM)
    return np.stack([np.cos(np.pi / FEATURE_DIM * (bands + 0.5) * k) / FEATURE_DIM for k in range(1, CEPSTRA + 1)],
                    axis=1).astype(np.float32)


def averaged_features(frames):
    """What the embedding graph averages, in numpy: one vector of 80 + 14 + 20 values."""
    level = frames.mean(axis=1, keepdims=True)
    weight = 1.0 / (1.0 + np.exp(-LOUD_SLOPE * (level - level.max() + LOUD_NATS)))
    shape = frames - level
    low = frames[:, :LOW_BANDS] - frames[:, :LOW_BANDS].mean(axis=1, keepdims=True)
    detail = low - low @ smoothing_matrix()
    energy = (detail * detail).mean(axis=1, keepdims=True) + 1e-6
    comb = np.stack([(detail[:, :LOW_BANDS - lag] * detail[:, lag:]).mean(axis=1) for lag in range(1, LAGS + 1)],
                    axis=1) / energy
    cepstra = shape @ cepstrum_matrix()
    every = np.concatenate([shape, comb, cepstra], axis=1)
    return (weight * every).sum(axis=0) / (weight.sum() + 1e-6)


def pieces(recordings, seconds, count, rng):
    """count stretches of that many seconds from the recordings said one after another."""
    out = []
    for _ in range(count):
        frames = np.concatenate([recordings[i] for i in rng.permutation(len(recordings))])
        size = int(seconds * 100)
        start = rng.integers(0, max(1, len(frames) - size))
        out.append(averaged_features(frames[start:start + size]))
    return out


def discriminant(features, labels, count):
    """The mean and the count directions the voices' centres spread along most, measured in units
    of the spread within the voices."""
    mean = features.mean(axis=0)
    within = np.zeros((features.shape[1],) * 2)
    between = np.zeros_like(within)
    for label in np.unique(labels):
        members = features[labels == label]
        centre = members.mean(axis=0)
        within += (members - centre).T @ (members - centre)
        between += len(members) * np.outer(centre - mean, centre - mean)
    within /= len(features)
    between /= len(features)
    ridge = 1e-2 * np.trace(within) / len(within)
    # Whitened by the spread within the voices, then the directions the voices' centres spread along.
    values, vectors = np.linalg.eigh(within + ridge * np.eye(len(within)))
    whitening = vectors @ np.diag(values ** -0.5) @ vectors.T
    values, vectors = np.linalg.eigh(whitening @ between @ whitening)
    return mean, whitening @ vectors[:, np.argsort(-values)[:count]]


def fit_projection(classes, rng):
    """A linear discriminant projection of the averages, whitened within the voices."""
    features, labels = [], []
    for label, recordings in enumerate(classes):
        for seconds in (1.0, 2.0, 4.0):
            for vector in pieces(recordings, seconds, 40, rng):
                features.append(vector)
                labels.append(label)
    features, labels = np.array(features, np.float64), np.array(labels)
    mean, projection = discriminant(features, labels, PROJECTED)
    projected = (features - mean) @ projection
    spread = np.zeros((PROJECTED, PROJECTED))
    for label in np.unique(labels):
        members = projected[labels == label]
        spread += (members - members.mean(axis=0)).T @ (members - members.mean(axis=0))
    spread /= len(projected)
    projection = projection @ np.linalg.cholesky(np.linalg.inv(spread))
    # Signs fixed by the largest entry of each column, so the same fit writes the same file.
    projection *= np.sign(projection[np.argmax(np.abs(projection), axis=0), np.arange(PROJECTED)])
    # Rounded well below what the embedding can tell, so rounding noise of the sums never shows.
    return np.round(mean, 4).astype(np.float32), np.round(projection, 4).astype(np.float32)


def spreading_matrix(rng):
    """PROJECTED orthonormal rows of EMBEDDING_DIM values: cosines are kept as they are."""
    q, _ = np.linalg.qr(rng.standard_normal((EMBEDDING_DIM, PROJECTED)))
    return q.T.astype(np.float32)


def constant(name, array):
    return helper.make_node("Constant", [], [name], value=numpy_helper.from_array(np.asarray(array), name + "_value"))


def embedding_graph(mean, projection, spreading):
    nodes = [
        constant("axis_time", np.array([1], np.int64)),
        constant("axis_band", np.array([2], np.int64)),
        constant("loud_nats", np.array(LOUD_NATS, np.float32)),
        constant("loud_slope", np.array(LOUD_SLOPE, np.float32)),
        constant("tiny", np.array(1e-6, np.float32)),
        constant("low_start", np.array([0], np.int64)),
        constant("low_end", np.array([LOW_BANDS], np.int64)),
        constant("smoothing", smoothing_matrix()),
        constant("cepstrum", cepstrum_matrix()),
        constant("mean", mean),
        constant("projection", projection),
        constant("spreading", spreading),
        # The frames within LOUD_NATS of the loudest weigh most.
        helper.make_node("ReduceMean", ["x"], ["level"], axes=[2], keepdims=1),
        helper.make_node("ReduceMax", ["level"], ["loudest"], axes=[1], keepdims=1),
        helper.make_node("Sub", ["level", "loudest"], ["below"]),
        helper.make_node("Add", ["below", "loud_nats"], ["margin"]),
        helper.make_node("Mul", ["margin", "loud_slope"], ["steep"]),
        helper.make_node("Sigmoid", ["steep"], ["weight"]),
        helper.make_node("Sub", ["x", "level"], ["shape"]),
        # The harmonic comb of the lowest bands.
        helper.make_node("Slice", ["x", "low_start", "low_end", "axis_band"], ["low_raw"]),
        helper.make_node("ReduceMean", ["low_raw"], ["low_level"], axes=[2], keepdims=1),
        helper.make_node("Sub", ["low_raw", "low_level"], ["low"]),
        helper.make_node("MatMul", ["low", "smoothing"], ["low_smooth"]),
        helper.make_node("Sub", ["low", "low_smooth"], ["detail"]),
        helper.make_node("Mul", ["detail", "detail"], ["detail_square"]),
        helper.make_node("ReduceMean", ["detail_square"], ["detail_mean"], axes=[2], keepdims=1),
        helper.make_node("Add", ["detail_mean", "tiny"], ["detail_energy"]),
    ]
    lagged = []
    for lag in range(1, LAGS + 1):
        names = [f"lag{lag}_{part}" for part in ("a0", "a1", "b0", "b1", "a", "b", "product", "mean")]
        nodes += [
            constant(names[0], np.array([0], np.int64)),
            constant(names[1], np.array([LOW_BANDS - lag], np.int64)),
            constant(names[2], np.array([lag], np.int64)),
            constant(names[3], np.array([LOW_BANDS], np.int64)),
            helper.make_node("Slice", ["detail", names[0], names[1], "axis_band"], [names[4]]),
            helper.make_node("Slice", ["detail", names[2], names[3], "axis_band"], [names[5]]),
            helper.make_node("Mul", [names[4], names[5]], [names[6]]),
            helper.make_node("ReduceMean", [names[6]], [names[7]], axes=[2], keepdims=1),
        ]
        lagged.append(names[7])
    nodes += [
        helper.make_node("Concat", lagged, ["comb_raw"], axis=2),
        helper.make_node("Div", ["comb_raw", "detail_energy"], ["comb"]),
        helper.make_node("MatMul", ["shape", "cepstrum"], ["cepstra"]),
        helper.make_node("Concat", ["shape", "comb", "cepstra"], ["every"], axis=2),
        # Their weighted means over the frames.
        helper.make_node("Mul", ["every", "weight"], ["weighted"]),
        helper.make_node("ReduceSum", ["weighted", "axis_time"], ["weighted_sum"], keepdims=0),
        helper.make_node("ReduceSum", ["weight", "axis_time"], ["weight_sum"], keepdims=0),
        helper.make_node("Add", ["weight_sum", "tiny"], ["weight_total"]),
        helper.make_node("Div", ["weighted_sum", "weight_total"], ["averaged"]),
        # Projected and spread to the embedding's size.
        helper.make_node("Sub", ["averaged", "mean"], ["centred"]),
        helper.make_node("MatMul", ["centred", "projection"], ["projected"]),
        helper.make_node("MatMul", ["projected", "spreading"], ["embedding"]),
    ]
    inputs = [helper.make_tensor_value_info("x", TensorProto.FLOAT, ["N", "T", FEATURE_DIM])]
    outputs = [helper.make_tensor_value_info("embedding", TensorProto.FLOAT, ["N", EMBEDDING_DIM])]
    return helper.make_graph(nodes, "speaker-features-embedding", inputs, outputs)


def segmentation_graph(receptive_field, shift, classes, voice_direction, voice_offset):
    nodes = [
        constant("ln10", np.array(np.log(10.0), np.float32)),
        constant("floor", np.array(1e-10, np.float32)),
        constant("threshold", np.array(SPEECH_THRESHOLD, np.float32)),
        constant("slope", np.array(SPEECH_SLOPE, np.float32)),
        constant("least_speech", np.array(LEAST_SPEECH, np.float32)),
        constant("gate_slope", np.array(40.0, np.float32)),
        constant("absent", np.array(-20.0, np.float32)),
        constant("zero", np.array(0.0, np.float32)),
        constant("tiny", np.array(1e-6, np.float32)),
        constant("frame_step", np.array(shift, np.int64)),
        constant("spectrum_window", spectrum_window()),
        constant("mel_banks", mel_banks(SPECTRUM_SIZE).T.astype(np.float32)),
        constant("mel_floor", np.array(np.finfo(np.float32).eps, np.float32)),
        constant("axis_frames", np.array([1], np.int64)),
        constant("one_frame", np.array([1], np.int64)),
        constant("voice_direction", voice_direction.reshape(-1, 1)),
        constant("voice_offset", voice_offset),
        constant("voice_slope", np.array(VOICE_SLOPE, np.float32)),
        # The mean square over each receptive field, in log10.
        helper.make_node("Mul", ["x", "x"], ["square"]),
        helper.make_node("AveragePool", ["square"], ["energy"], kernel_shape=[receptive_field], strides=[shift]),
        helper.make_node("Add", ["energy", "floor"], ["energy_floor"]),
        helper.make_node("Log", ["energy_floor"], ["energy_ln"]),
        helper.make_node("Div", ["energy_ln", "ln10"], ["energy_log"]),
        helper.make_node("Sub", ["energy_log", "threshold"], ["above"]),
        helper.make_node("Mul", ["above", "slope"], ["loud"]),
        # Widened by a few frames either side, so the gaps between words stay speech.
        helper.make_node("MaxPool", ["loud"], ["speech"], kernel_shape=[WIDEN], strides=[1],
                         pads=[WIDEN // 2, WIDEN // 2]),
        helper.make_node("Sigmoid", ["loud"], ["loudness"]),
        # The log-mel spectrum of each frame, from the hop after the frame's start, so its middle
        # lies near the receptive field's.
        helper.make_node("Transpose", ["x"], ["signal"], perm=[0, 2, 1]),
        helper.make_node("STFT", ["signal", "frame_step", "spectrum_window"], ["spectrum"], onesided=1),
        helper.make_node("ReduceSumSquare", ["spectrum"], ["power"], axes=[3], keepdims=0),
        helper.make_node("MatMul", ["power", "mel_banks"], ["mel_power"]),
        helper.make_node("Max", ["mel_power", "mel_floor"], ["mel_clamped"]),
        helper.make_node("Log", ["mel_clamped"], ["log_mel"]),
        helper.make_node("Shape", ["loud"], ["frame_count"], start=2),
        helper.make_node("Add", ["frame_count", "one_frame"], ["spectrum_end"]),
        helper.make_node("Slice", ["log_mel", "one_frame", "spectrum_end", "axis_frames"], ["frame_mel"]),
        # Where the voice lies on the line that parts the voices: the spectral shape projected,
        # averaged over the speech of about half a second around the frame.
        helper.make_node("ReduceMean", ["frame_mel"], ["frame_level"], axes=[2], keepdims=1),
        helper.make_node("Sub", ["frame_mel", "frame_level"], ["frame_shape"]),
        helper.make_node("MatMul", ["frame_shape", "voice_direction"], ["voice_column"]),
        helper.make_node("Transpose", ["voice_column"], ["voice_raw"], perm=[0, 2, 1]),
        helper.make_node("Mul", ["voice_raw", "loudness"], ["voice_weighted"]),
        helper.make_node("AveragePool", ["voice_weighted"], ["voice_sum"], kernel_shape=[VOICE_FRAMES],
                         strides=[1], pads=[VOICE_FRAMES // 2, VOICE_FRAMES // 2]),
        helper.make_node("AveragePool", ["loudness"], ["loudness_sum"], kernel_shape=[VOICE_FRAMES],
                         strides=[1], pads=[VOICE_FRAMES // 2, VOICE_FRAMES // 2]),
        helper.make_node("Add", ["loudness_sum", "tiny"], ["loudness_total"]),
        helper.make_node("Div", ["voice_sum", "loudness_total"], ["voice"]),
        helper.make_node("Sub", ["voice", "voice_offset"], ["voice_margin"]),
        helper.make_node("Mul", ["voice_margin", "voice_slope"], ["upper_side"]),
        helper.make_node("Neg", ["upper_side"], ["lower_side"]),
    ]
    # One local speaker for the speech on each side of the line; one that holds too little of
    # the window marks nobody, so no embedding rests on a few frames.
    local = []
    for side in ("upper", "lower"):
        nodes += [
            helper.make_node("Min", ["speech", side + "_side"], [side + "_speech"]),
            helper.make_node("Sigmoid", [side + "_speech"], [side + "_heard"]),
            helper.make_node("ReduceMean", [side + "_heard"], [side + "_share"], axes=[2], keepdims=1),
            helper.make_node("Sub", [side + "_share", "least_speech"], [side + "_share_margin"]),
            helper.make_node("Mul", [side + "_share_margin", "gate_slope"], [side + "_gate"]),
            helper.make_node("Min", [side + "_speech", side + "_gate"], [side + "_speaker"]),
        ]
        local.append(side + "_speaker")
    nodes += [
        # Class 0 nobody, classes 1 and 2 the two local speakers alone, the others never.
        helper.make_node("Mul", ["upper_speaker", "zero"], ["zeros"]),
        helper.make_node("Add", ["zeros", "absent"], ["never"]),
    ]
    parts = ["zeros"] + local + ["never"] * (classes - 1 - len(local))
    nodes += [
        helper.make_node("Concat", parts, ["logits_by_class"], axis=1),
        helper.make_node("Transpose", ["logits_by_class"], ["logits"], perm=[0, 2, 1]),
        helper.make_node("LogSoftmax", ["logits"], ["y"], axis=2),
    ]
    inputs = [helper.make_tensor_value_info("x", TensorProto.FLOAT, ["N", 1, "T"])]
    outputs = [helper.make_tensor_value_info("y", TensorProto.FLOAT, ["N", "F", classes])]
    return helper.make_graph(nodes, "speaker-features-segmentation", inputs, outputs)


def write(graph, path, meta, opset=13):
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", opset)])
    model.ir_version = 7
    model = with_metadata(model, meta)
    onnx.checker.check_model(model)
    onnx.save(model, path)


def cosine(a, b):
    return float(a @ b / (np.linalg.norm(a) * np.linalg.norm(b) + 1e-12))


def report(classes, mean, projection, rng):
    """What the fitted projection does with stretches of held-out sentences, as a line each."""
    for seconds in (1.0, 2.0, 4.0):
        vectors = [[(v - mean) @ projection for v in pieces(recordings, seconds, 6, rng)] for recordings in classes]
        same = [cosine(a[i], a[j]) for a in vectors for i in range(6) for j in range(i + 1, 6)]
        other = [cosine(a[i], b[i]) for k, a in enumerate(vectors) for b in vectors[k + 1:] for i in range(6)]
        print(f"{seconds:.0f} s: one voice's pieces agree at least {min(same):.2f} (mean {np.mean(same):.2f}); "
              f"two voices' at most {max(other):.2f} (mean {np.mean(other):.2f})")


def generate(output, segmentation_meta, embedding_meta, receptive_field, shift, classes, seed):
    rng = np.random.default_rng(seed)
    with tempfile.TemporaryDirectory() as folder:
        said = [[synthesize(voice, pitch, sentence, folder) for sentence in TRAINING_SENTENCES]
                for voice, pitch in TRAINING_VOICES]
    frames = [[fbank(samples) for samples in recordings] for recordings in said]
    fitted = [recordings[:-3] for recordings in frames]
    held_out = [recordings[-3:] for recordings in frames]
    mean, projection = fit_projection(fitted, rng)
    report(held_out, mean, projection, rng)
    write(embedding_graph(mean, projection, spreading_matrix(rng)), os.path.join(output, "embedding.onnx"),
          embedding_meta)
    direction, offset = fit_voice_line([recordings[:-3] for recordings in said], receptive_field, shift)
    report_voice_line([recordings[-3:] for recordings in said], direction, offset, receptive_field, shift)
    # STFT came with opset 17.
    write(segmentation_graph(receptive_field, shift, classes, direction, offset),
          os.path.join(output, "segmentation.onnx"), segmentation_meta, opset=17)

"""The random-weight speaker models, made with torch: the tiny biased ones and the real-sized ones
for the benchmark (see generate.py)."""

import math
import os

import onnx
import torch
import torch.nn.functional as F
from torch import nn

from generate import (EMBEDDING_DIM, FEATURE_DIM, NUM_CLASSES, RECEPTIVE_FIELD_SHIFT, RECEPTIVE_FIELD_SIZE,
                      REFERENCE_SHAPE, SHAPE_BANDS, WINDOW_SIZE, embedding_metadata, segmentation_metadata,
                      with_metadata)


class TinySegmentation(nn.Module):
    """Frame log-energy over the receptive field decides between silence and speaker 1."""

    def __init__(self, threshold, slope):
        super().__init__()
        self.pool = nn.AvgPool1d(RECEPTIVE_FIELD_SIZE, RECEPTIVE_FIELD_SHIFT)
        self.classify = nn.Linear(1, NUM_CLASSES)
        with torch.no_grad():
            nn.init.normal_(self.classify.weight, 0.0, 0.01)
            nn.init.normal_(self.classify.bias, -8.0, 0.5)
            # class 0: nobody speaks; class 1: the first local speaker alone.
            self.classify.weight[0, 0] = -slope
            self.classify.bias[0] = slope * threshold
            self.classify.weight[1, 0] = slope
            self.classify.bias[1] = -slope * threshold

    def forward(self, x):
        energy = torch.log10(self.pool(x * x) + 1e-10)
        return F.log_softmax(self.classify(energy.transpose(1, 2)), dim=-1)


class TinyEmbedding(nn.Module):
    """The averaged low-band spectral shape of the loud frames, less the reference, projected.

    With --probe it returns the shape of all 80 bands itself (then zeros), for measuring voices.
    """

    def __init__(self, probe):
        super().__init__()
        self.bands = FEATURE_DIM if probe else SHAPE_BANDS
        self.project = nn.Linear(self.bands, EMBEDDING_DIM, bias=False)
        reference = [0.0] * FEATURE_DIM if probe else REFERENCE_SHAPE
        self.register_buffer("reference", torch.tensor(reference, dtype=torch.float32))
        with torch.no_grad():
            if probe:
                self.project.weight.zero_()
                self.project.weight[:FEATURE_DIM, :] = torch.eye(FEATURE_DIM)
            else:
                nn.init.normal_(self.project.weight, 0.0, 1.0 / math.sqrt(self.bands))

    def forward(self, x):
        level = x.mean(dim=2, keepdim=True)
        loudest = level.max(dim=1, keepdim=True).values
        weight = torch.sigmoid(4.0 * (level - loudest + 5.0))
        shape = ((x - level) * weight).sum(dim=1) / (weight.sum(dim=1) + 1e-6)
        return self.project(shape[:, :self.bands] - self.reference)


class SincNetLike(nn.Module):
    """pyannote's SincNet front end at its real sizes (a plain convolution for the sinc filters)."""

    def __init__(self):
        super().__init__()
        self.wav_norm = nn.InstanceNorm1d(1, affine=True)
        self.conv = nn.ModuleList([nn.Conv1d(1, 80, 251, stride=10), nn.Conv1d(80, 60, 5),
                                   nn.Conv1d(60, 60, 5)])
        self.norm = nn.ModuleList([nn.InstanceNorm1d(80, affine=True), nn.InstanceNorm1d(60, affine=True),
                                   nn.InstanceNorm1d(60, affine=True)])

    def forward(self, x):
        x = self.wav_norm(x)
        for i, (conv, norm) in enumerate(zip(self.conv, self.norm)):
            x = conv(x)
            if i == 0:
                x = torch.abs(x)
            x = F.leaky_relu(norm(F.max_pool1d(x, 3, 3)))
        return x


class RealSegmentation(nn.Module):
    """PyanNet as segmentation-3.0 has it: SincNet, 4 bidirectional LSTM layers of 128, 2 linear."""

    def __init__(self):
        super().__init__()
        self.sincnet = SincNetLike()
        self.lstm = nn.LSTM(60, 128, num_layers=4, bidirectional=True, batch_first=True)
        self.linear = nn.ModuleList([nn.Linear(256, 128), nn.Linear(128, 128)])
        self.classifier = nn.Linear(128, NUM_CLASSES)
        # Two local speakers take turns in every window, as in a call, so the engine computes
        # as many embeddings as a real model on a dialogue makes it.
        with torch.no_grad():
            self.classifier.bias.copy_(torch.tensor([-4.0, 2.0, 2.0, -4.0, -4.0, -4.0, -4.0]))

    def forward(self, x):
        x = self.sincnet(x).transpose(1, 2)
        x, _ = self.lstm(x)
        for linear in self.linear:
            x = F.leaky_relu(linear(x))
        return F.log_softmax(self.classifier(x), dim=-1)


class BasicResBlock(nn.Module):
    def __init__(self, inputs, planes, stride):
        super().__init__()
        self.conv1 = nn.Conv2d(inputs, planes, 3, stride=(stride, 1), padding=1, bias=False)
        self.bn1 = nn.BatchNorm2d(planes)
        self.conv2 = nn.Conv2d(planes, planes, 3, padding=1, bias=False)
        self.bn2 = nn.BatchNorm2d(planes)
        self.shortcut = nn.Sequential()
        if stride != 1 or inputs != planes:
            self.shortcut = nn.Sequential(nn.Conv2d(inputs, planes, 1, stride=(stride, 1), bias=False),
                                          nn.BatchNorm2d(planes))

    def forward(self, x):
        out = F.relu(self.bn1(self.conv1(x)))
        return F.relu(self.bn2(self.conv2(out)) + self.shortcut(x))


class FCM(nn.Module):
    def __init__(self, channels=32):
        super().__init__()
        self.conv1 = nn.Conv2d(1, channels, 3, padding=1, bias=False)
        self.bn1 = nn.BatchNorm2d(channels)
        self.layer1 = nn.Sequential(BasicResBlock(channels, channels, 2), BasicResBlock(channels, channels, 1))
        self.layer2 = nn.Sequential(BasicResBlock(channels, channels, 2), BasicResBlock(channels, channels, 1))
        self.conv2 = nn.Conv2d(channels, channels, 3, stride=(2, 1), padding=1, bias=False)
        self.bn2 = nn.BatchNorm2d(channels)
        self.out_channels = channels * (FEATURE_DIM // 8)

    def forward(self, x):
        x = F.relu(self.bn1(self.conv1(x.unsqueeze(1))))
        x = self.layer2(self.layer1(x))
        x = F.relu(self.bn2(self.conv2(x)))
        return x.reshape(x.shape[0], x.shape[1] * x.shape[2], x.shape[3])


class CAMLayer(nn.Module):
    def __init__(self, bn_channels, out_channels, kernel, dilation):
        super().__init__()
        self.local = nn.Conv1d(bn_channels, out_channels, kernel, dilation=dilation,
                               padding=(kernel - 1) // 2 * dilation, bias=False)
        self.linear1 = nn.Conv1d(bn_channels, bn_channels // 2, 1)
        self.linear2 = nn.Conv1d(bn_channels // 2, out_channels, 1)

    def forward(self, x):
        y = self.local(x)
        frames = x.shape[2]
        segments = F.avg_pool1d(x, 100, 100, ceil_mode=True)
        pooled = segments.unsqueeze(-1).expand(-1, -1, -1, 100).reshape(x.shape[0], x.shape[1], -1)
        context = x.mean(dim=2, keepdim=True) + pooled[:, :, :frames]
        return y * torch.sigmoid(self.linear2(F.relu(self.linear1(context))))


class CAMDenseLayer(nn.Module):
    def __init__(self, inputs, growth, bn_channels, kernel, dilation):
        super().__init__()
        self.bn1 = nn.BatchNorm1d(inputs)
        self.linear = nn.Conv1d(inputs, bn_channels, 1, bias=False)
        self.bn2 = nn.BatchNorm1d(bn_channels)
        self.cam = CAMLayer(bn_channels, growth, kernel, dilation)

    def forward(self, x):
        y = self.cam(F.relu(self.bn2(self.linear(F.relu(self.bn1(x))))))
        return torch.cat([x, y], dim=1)


class RealEmbedding(nn.Module):
    """CAM++ (3D-Speaker) at its real sizes: FCM head, TDNN, three CAM dense blocks, stats, dense."""

    def __init__(self, growth=32, bn_size=4, init_channels=128):
        super().__init__()
        self.head = FCM()
        self.tdnn = nn.Conv1d(self.head.out_channels, init_channels, 5, stride=2, padding=2, bias=False)
        self.tdnn_bn = nn.BatchNorm1d(init_channels)
        channels = init_channels
        blocks = []
        for layers, dilation in ((12, 1), (24, 2), (16, 2)):
            for _ in range(layers):
                blocks.append(CAMDenseLayer(channels, growth, bn_size * growth, 3, dilation))
                channels += growth
            blocks.append(nn.Sequential(nn.BatchNorm1d(channels), nn.ReLU(),
                                        nn.Conv1d(channels, channels // 2, 1, bias=False)))
            channels //= 2
        self.blocks = nn.Sequential(*blocks)
        self.out_bn = nn.BatchNorm1d(channels)
        self.dense = nn.Conv1d(channels * 2, EMBEDDING_DIM, 1)
        self.dense_bn = nn.BatchNorm1d(EMBEDDING_DIM, affine=False)

    def forward(self, x):
        x = self.head(x.transpose(1, 2))
        x = F.relu(self.tdnn_bn(self.tdnn(x)))
        x = F.relu(self.out_bn(self.blocks(x)))
        stats = torch.cat([x.mean(dim=2), x.std(dim=2)], dim=1).unsqueeze(-1)
        return self.dense_bn(self.dense(stats)).squeeze(-1)


def export(module, example, path, input_name, output_name, dynamic_axes, meta):
    torch.onnx.export(module, (example,), path, opset_version=13, do_constant_folding=True,
                      input_names=[input_name], output_names=[output_name], dynamic_axes=dynamic_axes)
    model = with_metadata(onnx.load(path), meta)
    onnx.checker.check_model(model)
    onnx.save(model, path)


def write(args):
    torch.manual_seed(args.seed)
    if args.real:
        segmentation, embedding = RealSegmentation(), RealEmbedding()
    else:
        segmentation, embedding = TinySegmentation(args.energy_threshold, 4.0), TinyEmbedding(args.probe)
    segmentation.eval()
    embedding.eval()
    with torch.no_grad():
        export(segmentation, torch.zeros(1, 1, WINDOW_SIZE), os.path.join(args.output, "segmentation.onnx"),
               "x", "y", {"x": {0: "N", 2: "T"}, "y": {0: "N", 1: "T"}}, segmentation_metadata())
        export(embedding, torch.zeros(1, 100, FEATURE_DIM), os.path.join(args.output, "embedding.onnx"),
               "x", "embedding", {"x": {0: "N", 1: "T"}, "embedding": {0: "N"}}, embedding_metadata())

"""A safetensors file whose tensors are read one at a time, as float32, when asked for: the
converter and the faster-whisper bench never hold the whole model. numpy is imported when a
tensor is read, so a script may import this before its environment has numpy."""

import json
import struct


class SafeTensors:
    KINDS = {"F32": "float32", "F16": "float16", "BF16": "uint16"}

    def __init__(self, path):
        self.path = path
        with open(path, "rb") as f:
            size = struct.unpack("<Q", f.read(8))[0]
            self.entries = json.loads(f.read(size))
        self.entries.pop("__metadata__", None)
        self.start = 8 + size

    def __contains__(self, name):
        return name in self.entries

    def shape(self, name):
        return list(self.entries[name]["shape"])

    def __getitem__(self, name):
        import numpy as np

        entry = self.entries[name]
        kind = np.dtype(self.KINDS[entry["dtype"]])
        begin, end = entry["data_offsets"]
        with open(self.path, "rb") as f:
            f.seek(self.start + begin)
            array = np.fromfile(f, kind, (end - begin) // kind.itemsize)
        if entry["dtype"] == "BF16":
            array = (array.astype(np.uint32) << 16).view(np.float32)
        return np.ascontiguousarray(array.reshape(entry["shape"]).astype(np.float32))

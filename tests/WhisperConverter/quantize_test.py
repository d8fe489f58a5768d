#!/usr/bin/python3
"""The converter's int8 rewrite on a decoder's shape of graph: each weight's MatMul becomes
onnxruntime's dynamic quantisation, and the output projection, the token embedding read a second
time, becomes MatMulNBits over int8 blocks of the embedding's rows, while the embedding itself
stays for the lookup."""

import os
import sys
import unittest

import numpy as np
from onnx import TensorProto, helper, numpy_helper

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tools", "whisper-fixture"))

import layout  # noqa: E402

TOKENS, WIDTH = 300, 64


def decoder_like(embedding, weight):
    """tokens → Gather(E) → MatMul(·, W) → the projection E · xᵀ, transposed back: the converter's
    decoder in miniature."""
    nodes = [
        helper.make_node("Gather", ["E", "tokens"], ["x"], axis=0),
        helper.make_node("MatMul", ["x", "W"], ["h"]),
        helper.make_node("Transpose", ["h"], ["h_t"], perm=[0, 2, 1]),
        helper.make_node("MatMul", ["E", "h_t"], ["projected"]),
        helper.make_node("Transpose", ["projected"], ["logits"], perm=[0, 2, 1]),
    ]
    graph = helper.make_graph(
        nodes, "decoder",
        [helper.make_tensor_value_info("tokens", TensorProto.INT64, [1, "n"])],
        [helper.make_tensor_value_info("logits", TensorProto.FLOAT, [1, "n", TOKENS])],
        [numpy_helper.from_array(embedding, "E"), numpy_helper.from_array(weight, "W")])
    return helper.make_model(graph, opset_imports=[helper.make_opsetid("", 17)])


class QuantizeTest(unittest.TestCase):
    def setUp(self):
        seed = 7
        print(f"quantize_test: seed {seed}", file=sys.stderr)
        rng = np.random.default_rng(seed)
        # Rows of very different ranges, and one all zero: one scale for them all would lose the small ones.
        self.embedding = (rng.standard_normal((TOKENS, WIDTH)) * rng.uniform(0.01, 3.0, (TOKENS, 1))).astype(np.float32)
        self.embedding[5] = 0
        # Output columns of very different ranges too, and one all zero.
        self.weight = (rng.standard_normal((WIDTH, WIDTH)) * rng.uniform(0.001, 3.0, (1, WIDTH))).astype(np.float32)
        self.weight[:, 3] = 0
        self.model = decoder_like(self.embedding, self.weight)
        layout.quantize_matmuls(self.model)
        self.nodes = {node.op_type: node for node in self.model.graph.node}
        self.initializers = {t.name: numpy_helper.to_array(t) for t in self.model.graph.initializer}

    def test_the_projection_reads_int8_blocks_of_each_token_row(self):
        projection = self.nodes["MatMulNBits"]
        self.assertEqual(projection.domain, "com.microsoft")
        attributes = {a.name: helper.get_attribute_value(a) for a in projection.attribute}
        self.assertEqual((attributes["K"], attributes["N"], attributes["bits"], attributes["block_size"]),
                         (WIDTH, TOKENS, 8, layout.PROJECTION_BLOCK))
        self.assertEqual(attributes["accuracy_level"], 4)
        self.assertIn("com.microsoft", [o.domain for o in self.model.opset_import])
        # It reads the activation itself, not the transposed copy, which is gone.
        self.assertEqual(projection.input[0], "h")
        self.assertNotIn("h_t", {name for node in self.model.graph.node for name in node.input})

        blocks = self.initializers[projection.input[1]].astype(np.float32) - 128
        scales = self.initializers[projection.input[2]].reshape(TOKENS, WIDTH // layout.PROJECTION_BLOCK)
        self.assertEqual(blocks.shape, (TOKENS, WIDTH // layout.PROJECTION_BLOCK, layout.PROJECTION_BLOCK))
        restored = (blocks * scales[..., None]).reshape(TOKENS, WIDTH)
        # Each value within half its own block's step, the zero row exactly zero.
        bound = np.repeat(scales, layout.PROJECTION_BLOCK, axis=1) / 2 + 1e-7
        self.assertTrue(np.all(np.abs(restored - self.embedding) <= bound))
        self.assertTrue(np.all(restored[5] == 0))

    def test_the_lookup_keeps_the_embedding_and_other_weights_take_one_scale_or_one_a_column(self):
        for per_column in (False, True):
            with self.subTest(per_column=per_column):
                model = decoder_like(self.embedding, self.weight)
                layout.quantize_matmuls(model, per_column=per_column)
                initializers = {t.name: numpy_helper.to_array(t) for t in model.graph.initializer}
                np.testing.assert_array_equal(initializers["E"], self.embedding)
                self.assertNotIn("W", initializers)
                values = initializers["W_quantized"]
                scale = initializers["W_scale"]
                self.assertEqual(values.dtype, np.int8)
                self.assertEqual(scale.shape, (WIDTH,) if per_column else ())
                self.assertEqual(initializers["W_zero_point"].shape, scale.shape)
                self.assertFalse(initializers["W_zero_point"].any())
                # Each value within half its step; per column the narrowest column keeps its own
                # steps, where one scale leaves it a few.
                error = np.abs(values * scale - self.weight)
                self.assertTrue(np.all(error <= scale / 2 + 1e-7))
                narrow = int(np.argmin(np.where(self.weight.any(axis=0), np.abs(self.weight).max(axis=0), np.inf)))
                reach = int(np.abs(values[:, narrow]).max())
                if per_column:
                    self.assertEqual(reach, 127)
                else:
                    self.assertLess(reach, 10)
                self.assertTrue(np.all(values[:, 3] == 0))
                nodes = {node.op_type: node for node in model.graph.node}
                self.assertEqual(nodes["MatMulInteger"].input[:2], ["x_quantized", "W_quantized"])
                # What came out of the projection is turned back as the graph had it.
                self.assertEqual(model.graph.node[-1].output, ["logits"])


if __name__ == "__main__":
    unittest.main()

#!/usr/bin/python3
"""The metadata the Whisper converter writes, against the models' own files: tokenizer.json,
generation_config.json and config.json of whisper-tiny, -small and -large-v3-turbo from the hub
(a few MB each, never the weights), and the refusal of files that disagree.

The files go where scripts/real-models keeps the hub's files ($SORVEL_MODEL_CACHE/hub/...), so a
later conversion of the same model finds them."""

import copy
import json
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TOOL = os.path.join(ROOT, "tools", "whisper-fixture")
sys.path[:0] = [TOOL, os.path.join(ROOT, "tools", "real-models")]

import convert  # noqa: E402
import fetch  # noqa: E402
import hub  # noqa: E402
import special_tokens  # noqa: E402

# What each model's tokenizer is known to hold: large-v3's hundredth language, "yue", moves every
# id after the languages by one.
EXPECTED = {
    "whisper-tiny": dict(languages=99, yue=None, translate=50358, transcribe=50359, sot_lm=50360, sot_prev=50361,
                         no_speech=50362, no_timestamps=50363, timestamp_begin=50364, n_vocab=51865, n_mels=80,
                         alignment_heads="2:2,3:0,3:2,3:3,3:4,3:5"),
    "whisper-small": dict(languages=99, yue=None, translate=50358, transcribe=50359, sot_lm=50360, sot_prev=50361,
                          no_speech=50362, no_timestamps=50363, timestamp_begin=50364, n_vocab=51865, n_mels=80,
                          alignment_heads="5:3,5:9,8:0,8:4,8:7,8:8,9:0,9:7,9:9,10:5"),
    "whisper-large-v3-turbo": dict(languages=100, yue=50358, translate=50359, transcribe=50360, sot_lm=50361,
                                   sot_prev=50362, no_speech=50363, no_timestamps=50364, timestamp_begin=50365,
                                   n_vocab=51866, n_mels=128, alignment_heads="2:4,2:11,3:3,3:6,3:11,3:14"),
}


def fetched(name):
    repo, revision = fetch.WHISPER[name]
    folder = os.path.join(fetch.default_cache(), "hub", repo, revision)
    for file in special_tokens.FILES:
        try:
            hub.download(repo, revision, file, os.path.join(folder, file))
        except hub.NotServed as error:
            raise AssertionError(f"{name} ({repo}@{revision}): {file} could not be fetched from the Hugging Face "
                                 f"hub: {error.reason}") from None
    return folder


def documents(folder):
    result = []
    for file in special_tokens.FILES:
        with open(os.path.join(folder, file), encoding="utf-8") as f:
            result.append(json.load(f))
    return result


class RealModels(unittest.TestCase):
    def test_metadata_names_each_models_own_tokens(self):
        for name, expected in EXPECTED.items():
            with self.subTest(model=name):
                folder = fetched(name)
                config, _, tokenizer = documents(folder)
                meta = convert.encoder_metadata(config, special_tokens.read(folder), name)
                texts = {entry["id"]: entry["content"] for entry in tokenizer["added_tokens"]}
                ids = {text: token for token, text in texts.items()}

                for key in ("translate", "transcribe", "sot_lm", "sot_prev", "no_speech", "no_timestamps",
                            "n_vocab", "n_mels", "alignment_heads"):
                    self.assertEqual(str(meta[key]), str(expected[key]), key)
                self.assertEqual((meta["eot"], meta["sot"], meta["blank_id"]), (50257, 50258, 220))
                # The engine takes no_timestamps + 1 for the first timestamp.
                self.assertEqual(meta["no_timestamps"] + 1, expected["timestamp_begin"])
                self.assertEqual(texts[expected["timestamp_begin"]], "<|0.00|>")
                self.assertEqual(texts[meta["n_vocab"] - 1], "<|30.00|>")
                for key, text in (("eot", "<|endoftext|>"), ("sot", "<|startoftranscript|>"),
                                  ("translate", "<|translate|>"), ("transcribe", "<|transcribe|>"),
                                  ("sot_lm", "<|startoflm|>"), ("sot_prev", "<|startofprev|>"),
                                  ("no_timestamps", "<|notimestamps|>")):
                    self.assertEqual(texts[meta[key]], text, key)
                self.assertIn(texts[meta["no_speech"]], ("<|nospeech|>", "<|nocaptions|>"))

                codes = meta["all_language_codes"].split(",")
                tokens = [int(t) for t in meta["all_language_tokens"].split(",")]
                self.assertEqual(len(codes), expected["languages"])
                self.assertEqual(len(tokens), expected["languages"])
                self.assertEqual([texts[t] for t in tokens], [f"<|{code}|>" for code in codes])
                self.assertEqual(tokens, sorted(tokens))
                self.assertEqual(codes[:5], ["en", "zh", "de", "es", "ru"])
                self.assertEqual(ids.get("<|yue|>"), expected["yue"])
                self.assertEqual("yue" in codes, expected["yue"] is not None)
                self.assertEqual(meta["sot_sequence"], f"50258,{ids['<|en|>']},{expected['transcribe']}")


def disagreeing(name, change):
    """The model's documents with one change made to a copy of them."""
    config, generation, tokenizer = (copy.deepcopy(d) for d in documents(fetched(name)))
    change(config, generation, tokenizer)
    return config, generation, tokenizer


def added(tokenizer, token):
    return next(entry for entry in tokenizer["added_tokens"] if entry["id"] == token)


def swap_first_timestamps(tokenizer):
    first, second = added(tokenizer, 50365), added(tokenizer, 50366)
    first["content"], second["content"] = second["content"], first["content"]


def tiny_generation(_, generation, __):
    tiny = documents(fetched("whisper-tiny"))[1]
    generation.clear()
    generation.update(tiny)


REFUSALS = [
    ("a language named at another token's id",
     lambda c, g, t: g["lang_to_id"].update({"<|yue|>": 50359}),
     r"lang_to_id <\|yue\|> is 50359, which tokenizer.json's added tokens call '<\|translate\|>'"),
    ("a 99-language generation config beside a 100-language tokenizer", tiny_generation,
     r"task_to_id translate is 50358, which tokenizer.json's added tokens call '<\|yue\|>', "
     r"not '<\|translate\|>' \(they hold it at 50359\)"),
    ("a language of the tokenizer missing from lang_to_id",
     lambda c, g, t: g["lang_to_id"].pop("<|yue|>"),
     r"between <\|startoftranscript\|> and the tasks are not generation_config.json's lang_to_id.*50358"),
    ("a vocabulary size config.json does not share",
     lambda c, g, t: c.update(vocab_size=51865),
     r"config.json's vocab_size is 51865, but tokenizer.json's tokens run to id 51865"),
    ("timestamps out of order after no_timestamps",
     lambda c, g, t: swap_first_timestamps(t),
     r"timestamp tokens do not follow <\|notimestamps\|> \(50364\): at 50365 .* call '<\|0.02\|>', not '<\|0.00\|>'"),
    ("no_timestamps named at a language",
     lambda c, g, t: g.update(no_timestamps_token_id=50358),
     r"no_timestamps_token_id is 50358, which tokenizer.json's added tokens call '<\|yue\|>'"),
    ("an end of text the tokenizer does not know",
     lambda c, g, t: c.update(eos_token_id=50256),
     r"config.json's eos_token_id is 50256, which tokenizer.json's added tokens do not hold, "
     r"not '<\|endoftext\|>' \(they hold it at 50257\)"),
    ("a start of transcript at another id",
     lambda c, g, t: g.update(decoder_start_token_id=50257),
     r"generation_config.json's decoder_start_token_id is 50257, .* call '<\|endoftext\|>'"),
    ("an alignment head past the decoder's layers",
     lambda c, g, t: g.update(alignment_heads=[[2, 4], [4, 0]]),
     r"alignment_heads \[\[2, 4\], \[4, 0\]\] are not heads of the 4 decoder layers"),
    ("no alignment heads",
     lambda c, g, t: g.pop("alignment_heads"),
     r"generation_config.json has no alignment_heads"),
    ("an English-only model",
     lambda c, g, t: g.update(is_multilingual=False),
     r"does not call the model multilingual"),
]


class Refusals(unittest.TestCase):
    def test_files_that_disagree_are_refused_naming_what(self):
        for case, change, message in REFUSALS:
            with self.subTest(case=case):
                with self.assertRaisesRegex(special_tokens.Disagreement, message):
                    special_tokens.from_documents(*disagreeing("whisper-large-v3-turbo", change))

    def test_the_converter_refuses_before_it_writes(self):
        config, generation, tokenizer = disagreeing("whisper-large-v3-turbo", tiny_generation)
        with tempfile.TemporaryDirectory() as scratch:
            source, output = os.path.join(scratch, "source"), os.path.join(scratch, "output")
            os.makedirs(source)
            for file, document in zip(special_tokens.FILES, (config, generation, tokenizer)):
                with open(os.path.join(source, file), "w", encoding="utf-8") as f:
                    json.dump(document, f)
            # No weights are there: the tokens are judged before the weights are opened.
            result = subprocess.run([sys.executable, os.path.join(TOOL, "convert.py"), source, output],
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            self.assertNotEqual(result.returncode, 0)
            self.assertRegex(result.stderr, r"task_to_id translate is 50358, .*'<\|yue\|>'.*not converted")
            self.assertFalse(os.path.exists(output))


if __name__ == "__main__":
    unittest.main(verbosity=2)

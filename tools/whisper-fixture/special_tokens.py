"""A real Whisper model's special tokens, languages and alignment heads, read from its own files
(tokenizer.json's added tokens, generation_config.json, config.json) and checked against each
other. Models differ here: large-v3 and its turbo add a hundredth language ("yue"), which moves
every token after the languages by one, so no table of ids can serve them all."""

import json
import os
import re

FILES = ("config.json", "generation_config.json", "tokenizer.json")
LANGUAGE = re.compile(r"<\|([a-z]+)\|>")
TIMESTAMP_STEP = 0.02


class Disagreement(Exception):
    """The model's files do not agree with each other, or lack what the engine needs."""


class SpecialTokens:
    """The ids the engine's metadata names, with the attributes of the fixture's vocabulary."""

    def __init__(self, **fields):
        self.__dict__.update(fields)


def read(folder):
    documents = []
    for name in FILES:
        try:
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                documents.append(json.load(f))
        except (OSError, ValueError) as error:
            raise Disagreement(f"{name} cannot be read: {error}") from None
    return from_documents(*documents)


def timestamp_text(index):
    return f"<|{index * TIMESTAMP_STEP:.2f}|>"


def from_documents(config, generation, tokenizer):
    """config.json, generation_config.json and tokenizer.json as parsed JSON."""
    texts = {}
    ids = {}
    for entry in tokenizer.get("added_tokens") or []:
        token, text = entry.get("id"), entry.get("content")
        if not isinstance(token, int) or not isinstance(text, str):
            raise Disagreement(f"tokenizer.json has an added token without an id and a text: {entry}")
        if token in texts or text in ids:
            raise Disagreement(f"tokenizer.json's added tokens give {token} or {text} twice")
        texts[token] = text
        ids[text] = token

    def called(token):
        return f"call {texts[token]!r}" if token in texts else "do not hold"

    def named(*choices):
        for text in choices:
            if text in ids:
                return ids[text]
        raise Disagreement(f"tokenizer.json's added tokens hold no {' or '.join(choices)}")

    def field(document, name, where):
        if name not in document:
            raise Disagreement(f"{where} has no {name}")
        return document[name]

    def agrees(where, token, text):
        if texts.get(token) != text:
            place = f" (they hold it at {ids[text]})" if text in ids else ""
            raise Disagreement(f"{where} is {token}, which tokenizer.json's added tokens {called(token)}, "
                               f"not {text!r}{place}")
        return token

    eot = named("<|endoftext|>")
    sot = named("<|startoftranscript|>")
    agrees("config.json's eos_token_id", field(config, "eos_token_id", "config.json"), "<|endoftext|>")
    agrees("generation_config.json's eos_token_id", field(generation, "eos_token_id", "generation_config.json"),
           "<|endoftext|>")
    agrees("config.json's decoder_start_token_id", field(config, "decoder_start_token_id", "config.json"),
           "<|startoftranscript|>")
    agrees("generation_config.json's decoder_start_token_id",
           field(generation, "decoder_start_token_id", "generation_config.json"), "<|startoftranscript|>")
    if generation.get("is_multilingual") is not True:
        raise Disagreement("generation_config.json does not call the model multilingual")

    tasks = field(generation, "task_to_id", "generation_config.json")
    translate = agrees("generation_config.json's task_to_id translate",
                       field(tasks, "translate", "generation_config.json's task_to_id"), "<|translate|>")
    transcribe = agrees("generation_config.json's task_to_id transcribe",
                        field(tasks, "transcribe", "generation_config.json's task_to_id"), "<|transcribe|>")
    no_timestamps = agrees("generation_config.json's no_timestamps_token_id",
                           field(generation, "no_timestamps_token_id", "generation_config.json"), "<|notimestamps|>")
    sot_prev = named("<|startofprev|>")
    if "prev_sot_token_id" in generation:
        agrees("generation_config.json's prev_sot_token_id", generation["prev_sot_token_id"], "<|startofprev|>")

    languages = sorted(field(generation, "lang_to_id", "generation_config.json").items(), key=lambda item: item[1])
    for text, token in languages:
        if not LANGUAGE.fullmatch(text):
            raise Disagreement(f"generation_config.json's lang_to_id names {text!r}, which is no language token")
        agrees(f"generation_config.json's lang_to_id {text}", token, text)
    # The tokenizer's own languages sit between the start of transcript and the tasks.
    between = {token for token in texts if sot < token < min(translate, transcribe)}
    listed = {token for _, token in languages}
    if not languages or between != listed:
        others = [(token, texts.get(token)) for token in sorted(between ^ listed)]
        raise Disagreement("tokenizer.json's added tokens between <|startoftranscript|> and the tasks are not "
                           f"generation_config.json's lang_to_id: they differ at {others[:5]}")

    size = field(config, "vocab_size", "config.json")
    vocab = (tokenizer.get("model") or {}).get("vocab") or {}
    last = max([*texts, *vocab.values()])
    if last + 1 != size:
        raise Disagreement(f"config.json's vocab_size is {size}, but tokenizer.json's tokens run to id {last} "
                           f"({last + 1} tokens)")
    text_ids = {token for token in vocab.values() if token < eot}
    if len(text_ids) != eot:
        raise Disagreement(f"tokenizer.json's vocabulary holds {len(text_ids)} of the {eot} text tokens "
                           "below <|endoftext|>")
    for text, token in vocab.items():
        if token >= eot and texts.get(token) != text:
            raise Disagreement(f"tokenizer.json's vocabulary calls {token} {text!r}, which its added tokens "
                               f"{called(token)}")

    # The engine takes every id from no_timestamps + 1 on as a timestamp, 0.02 s apart.
    timestamp_begin = no_timestamps + 1
    if timestamp_begin >= size:
        raise Disagreement(f"tokenizer.json has no timestamp tokens after <|notimestamps|> ({no_timestamps})")
    for index, token in enumerate(range(timestamp_begin, size)):
        if texts.get(token) != timestamp_text(index):
            raise Disagreement(f"the timestamp tokens do not follow <|notimestamps|> ({no_timestamps}): "
                               f"at {token} tokenizer.json's added tokens {called(token)}, "
                               f"not {timestamp_text(index)!r}")

    layers = field(config, "decoder_layers", "config.json")
    heads = field(config, "decoder_attention_heads", "config.json")
    alignment = field(generation, "alignment_heads", "generation_config.json")
    pairs = [tuple(pair) for pair in alignment]
    if not pairs or any(len(p) != 2 or not 0 <= p[0] < layers or not 0 <= p[1] < heads for p in pairs):
        raise Disagreement(f"generation_config.json's alignment_heads {alignment} are not heads of the "
                           f"{layers} decoder layers of {heads} heads in config.json")

    suppressed = generation.get("suppress_tokens") or []
    if any(not 0 <= token < size for token in suppressed):
        raise Disagreement(f"generation_config.json's suppress_tokens name ids outside the {size} tokens")
    blank = vocab.get("\u0120")  # a lone space, as the byte-level vocabulary spells it
    if blank is None:
        raise Disagreement("tokenizer.json's vocabulary has no token for a space")

    return SpecialTokens(
        n_text=eot, eot=eot, sot=sot,
        languages=[token for _, token in languages],
        language_codes=[LANGUAGE.fullmatch(text).group(1) for text, _ in languages],
        translate=translate, transcribe=transcribe,
        sot_lm=named("<|startoflm|>"), sot_prev=sot_prev,
        # Whisper's first releases call it nocaptions, large-v3 nospeech.
        no_speech=named("<|nospeech|>", "<|nocaptions|>"),
        no_timestamps=no_timestamps, timestamp_begin=timestamp_begin, size=size,
        alignment_heads=pairs, suppressed=list(suppressed), blank=blank)


def byte_unicode_table():
    """GPT-2's byte-to-character table, as tokenizer.json vocabularies spell token bytes."""
    printable = (list(range(ord("!"), ord("~") + 1)) + list(range(ord("¡"), ord("¬") + 1))
                 + list(range(ord("®"), ord("ÿ") + 1)))
    chars = printable[:]
    extra = 0
    for byte in range(256):
        if byte not in printable:
            printable.append(byte)
            chars.append(256 + extra)
            extra += 1
    return {b: chr(c) for b, c in zip(printable, chars)}

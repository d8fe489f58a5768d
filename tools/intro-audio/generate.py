#!/usr/bin/env python3
"""Speaks the built-in introduction record and writes its audio and line times.

Run by hand from the repository root: python3 tools/intro-audio/generate.py
Needs espeak-ng, sox and ffmpeg (all in scripts/debian-packages.txt). Writes
share/sorvel/sorvel_intro.mp3 and src/SorvelProto/Library/IntroTranscript.inc; commit both.
Each line starts in the audio at the whole second its time names, and the recording lasts
5:03, the duration the record shows.
"""

import math
import pathlib
import subprocess
import tempfile

ROOT = pathlib.Path(__file__).resolve().parents[2]
AUDIO = ROOT / "share/sorvel/sorvel_intro.mp3"
LINES_FILE = ROOT / "src/SorvelProto/Library/IntroTranscript.inc"
TOTAL = 303.0
RATE = 22050

# The interlocutor (Олег) speaks first, then the user (Ты), in turn.
VOICES = ["ru+m3", "ru+f3"]
LINES = [
    "Слушай, все вокруг говорят про SORVEL. Объясни по-человечески: что это вообще такое?",
    "Это память твоих встреч. Он записывает созвон, расшифровывает его и потом отвечает на вопросы по тому, что там говорилось.",
    "Звучит как обычный чат с искусственным интеллектом. Чем он отличается?",
    "Чат знает интернет, а SORVEL знает твои разговоры. И каждый ответ он подкрепляет местом в записи, где это прозвучало.",
    "То есть можно нажать и услышать, как это было сказано на самом деле?",
    "Да. Открываешь ответ, жмёшь на ссылку, и запись начинает играть с нужной реплики.",
    "А запись сложно запустить? Я обычно забываю всё включать.",
    "Одно нажатие. Он пишет и микрофон, и звук созвона, а если встреча в Телемосте, может начать сам.",
    "И куда уходит мой разговор? На чужой сервер?",
    "Расшифровка идёт прямо на компьютере, локальной моделью. Звук никуда не отправляется.",
    "Хорошо. А спикеров он различает, или там сплошной текст?",
    "Различает. Сначала пишет «Собеседник 1», «Собеседник 2», а потом узнаёт голоса тех, кого ты уже называл.",
    "Ладно, допустим. А зачем это в жизни, кроме протокола?",
    "Перед созвоном я спрашиваю, о чём мы договорились в прошлый раз, и за минуту вспоминаю весь контекст.",
    "Удобно. А если кто-то что-то пообещал и пропал?",
    "Спрашиваю, кто что обещал. Он собирает задачи со всех встреч и показывает, где именно это было сказано.",
    "Мне бы это пригодилось, когда я передаю проект коллеге.",
    "Как раз для этого. Даёшь ему выжимку по всем встречам проекта, и он входит в курс дела за вечер, а не за неделю.",
    "А если я помню только тему, но не помню, когда это обсуждали?",
    "Ищешь по словам. Поиск идёт по всем расшифровкам, и сразу видно нужную реплику под записью.",
    "Бывает, что во время звонка прозвучало что-то важное, а записывать некогда.",
    "Для этого есть метки. Одно нажатие во время созвона, и момент отмечен, потом к нему легко вернуться.",
    "А итоги встречи он пишет сам?",
    "Да, после встречи можно получить краткое содержание, решения и задачи, и их можно сразу поправить.",
    "Звучит так, будто у меня появится помощник, который ничего не забывает.",
    "Примерно так. Только он работает с твоими встречами, а не с чужими текстами из интернета.",
    "Хорошо, давай попробуем на нашей следующей планёрке.",
    "Давай. Я включу запись, а после встречи пришлю тебе итоги и список задач.",
    "Договорились. Тогда я подготовлю повестку до четверга.",
    "Отлично. Встречаемся в четверг в одиннадцать, и посмотрим, что он соберёт.",
]


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL)


def seconds_of(path):
    out = subprocess.run(["soxi", "-D", str(path)], check=True, capture_output=True, text=True).stdout
    return float(out)


def clock(seconds):
    whole = int(seconds)
    return f"{whole // 60:02d}:{whole % 60:02d}"


def cpp_text(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def main():
    assert len(LINES) == 30
    with tempfile.TemporaryDirectory() as work:
        work = pathlib.Path(work)
        spoken = []
        for index, text in enumerate(LINES):
            raw, line = work / f"raw{index}.wav", work / f"line{index}.wav"
            run("espeak-ng", "-v", VOICES[index % 2], "-s", "150", "-w", str(raw), text)
            run("sox", str(raw), "-r", str(RATE), "-c", "1", str(line))
            spoken.append((line, seconds_of(line)))
        speech = sum(length for _, length in spoken)
        # Even pauses between lines, the last one ending two seconds before the end.
        gap = (TOTAL - 2.0 - speech) / (len(LINES) - 1)
        assert gap > 0.3, f"the lines are too long for {TOTAL} s: {speech:.1f} s of speech"
        # Each line starts on the whole second its time shows; the pause before it absorbs the rest.
        starts, pieces, at, planned = [], [], 0.0, 0.0
        for index, (line, length) in enumerate(spoken):
            start = 0.0 if index == 0 else max(math.ceil(planned), math.ceil(at + 0.3))
            planned += length + gap
            if start > at:
                silence = work / f"gap{index}.wav"
                run("sox", "-n", "-r", str(RATE), "-c", "1", str(silence), "trim", "0", f"{start - at:.6f}")
                pieces.append(silence)
            starts.append(start)
            pieces.append(line)
            at = start + length
        assert at < TOTAL, f"the last line ends at {at:.1f} s"
        tail = work / "tail.wav"
        run("sox", "-n", "-r", str(RATE), "-c", "1", str(tail), "trim", "0", f"{TOTAL - at:.6f}")
        pieces.append(tail)
        whole = work / "intro.wav"
        run("sox", *map(str, pieces), str(whole))
        AUDIO.parent.mkdir(parents=True, exist_ok=True)
        run("ffmpeg", "-y", "-loglevel", "error", "-i", str(whole), "-ac", "1", "-ar", str(RATE),
            "-codec:a", "libmp3lame", "-b:a", "16k", "-map_metadata", "-1", str(AUDIO))
    with open(LINES_FILE, "w", encoding="utf-8") as out:
        out.write("// Written by tools/intro-audio/generate.py with share/sorvel/sorvel_intro.mp3; do not edit.\n")
        for start, text in zip(starts, LINES):
            out.write(f'{{"{clock(start)}", {cpp_text(text)}}},\n')
    print(f"{AUDIO.relative_to(ROOT)}: {AUDIO.stat().st_size} bytes; last line at {clock(starts[-1])}")


if __name__ == "__main__":
    main()

// What real models write when they loop, and what the hallucination filter keeps of it: English
// lines by real voices, as they are said and hurried, decoded in English and in Russian (a voice the
// model cannot follow), and lines repeated on purpose. For every decode whose whole text fails
// Whisper's compression check, its segments and which of them the filter keeps, with each segment
// judged by its decode's ratio (as now) and by its own text's (as before). The models are the
// hub's, named in SORVEL_BENCH_MODELS (default: whisper-tiny-int8 whisper-small-int8;
// scripts/real-models bench fetches them).
#include "RealSpeech.h"
#include "SorvelWhisper/AudioDecoder.h"
#include "SorvelWhisper/LocalWhisperTokenizer.h"
#include "SorvelWhisper/WhisperBatchTranscription.h"
#include "SorvelWhisper/WhisperHallucinationFilter.h"
#include "SorvelWhisper/WhisperRecognizer.h"
#include "SorvelWhisper/WhisperTextCompression.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <iostream>
#include <stop_token>

using namespace sorvel::whisper;
namespace test = sorvel::test;

namespace {

using Filter = WhisperHallucinationFilter;

// Splitting skips empty parts, so doubled or trailing spaces in the variable yield no empty model
// name: "a  b " gives two names.
QStringList models() {
    const QString named = qEnvironmentVariable("SORVEL_BENCH_MODELS");
    return (named.isEmpty() ? QStringLiteral("whisper-tiny-int8 whisper-small-int8") : named)
        .split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// All eight are joined into one recording per voice and tempo, so three voices at two tempos make
// six files. The lines in `repeated` get a file each instead.
const char* const lines[] = {
    "Good morning, and thank you all for joining the quarterly planning review today.",
    "We will start with the budget, then move on to hiring and the product roadmap.",
    "The budget for the next quarter is a little higher than the one we planned in the autumn.",
    "Most of the difference comes from the new servers and the support contract.",
    "I would like to hear from each team lead before we decide anything.",
    "The support team answered almost twice as many calls as last year.",
    "We still need two more people there before the summer.",
    "The roadmap has three big releases, and the first one is already late.",
};

// Said on purpose: kept whole.
const char* const repeated[] = {
    "The release date is the end of March. The release date is the end of March.",
    "Yes, yes, yes. I heard you.",
    "No, no, no, that is not what I meant.",
    "Again: send the report tonight. Send the report tonight.",
};

struct File {
    QString path;
    QString text;
};

// The texts one after another with a pause between, in one voice, at a tempo; a 16 kHz WAV.
File say(const QString& voice, const QStringList& texts, const QString& tempo, const QString& path) {
    // Each text is synthesised on its own and appended. The rate is taken from the last one, so
    // all texts must come from a voice with one sample rate.
    test::Samples all;
    for (const QString& text : texts) {
        const test::Samples said = test::speak(voice, text);
        all.rate = said.rate;
        all.values.insert(all.values.end(), said.values.begin(), said.values.end());
        // Growing the vector fills it with zeros, which is the pause: at 22050 Hz, 0.8 s adds
        // 17640 silent samples. One also follows the last text.
        all.values.resize(all.values.size() + std::size_t(0.8 * said.rate));
    }
    test::writeWav(all, path + QStringLiteral(".plain.wav"));
    // The rate stands before the output path, so it applies to the output. The tempo effect
    // shortens the pauses too: at 1.4 the 0.8 s become about 0.57 s.
    test::sox({path + QStringLiteral(".plain.wav"), QStringLiteral("-r"), QStringLiteral("16000"), path, QStringLiteral("tempo"), tempo});
    return {path, texts.join(QLatin1Char(' '))};
}

// One tally covers one model in one language, summed over all files judged for that pair.
struct Tally {
    int decodes = 0;
    int failedDecodes = 0;
    int failedSegments = 0;
    int keptNow = 0;
    int keptBefore = 0;
    int repeatedWords = 0;
    int repeatedWordsKept = 0;
};

// Synthesises every recording before the timed loop, then decodes each with every model and
// language and runs the filter twice over the same result. The temporary folder has to outlive the
// loop, because the decodes read the files from it.
void BM_Loops(benchmark::State& state) {
    QTemporaryDir work;
    const QString voices[] = {test::realModel(test::ownerVoice), test::realModel(test::otherVoice),
                              test::realModel(QStringLiteral("voice-en_GB-cori-high"))};
    std::vector<File> files;
    std::vector<File> onPurpose;
    int n = 0;
    for (const QString& voice : voices) {
        for (const char* tempo : {"1.0", "1.4"}) {
            QStringList texts;
            for (const char* line : lines) texts.append(QString::fromUtf8(line));
            // The shared counter keeps the paths apart: each voice takes six numbers, two tempos
            // and four repeated lines, so they run from 0 to 17.
            files.push_back(say(voice, texts, QString::fromLatin1(tempo), work.path() + QStringLiteral("/%1.wav").arg(n++)));
        }
        for (const char* line : repeated)
            onPurpose.push_back(say(voice, {QString::fromUtf8(line)}, QStringLiteral("1.0"), work.path() + QStringLiteral("/%1.wav").arg(n++)));
    }
    for (auto _ : state) {
        for (const QString& name : models())
            for (const QString& language : {QStringLiteral("en"), QStringLiteral("ru")}) {
                const QString folder = test::realModel(name);
                // The language is fixed when the recognizer is created, so each pair of model and
                // language loads its own. The options below carry the same language.
                const auto recognizer = WhisperRecognizer::create(folder, language, 4);
                const LocalWhisperTokenizer tokenizer(WhisperTokenizerFile::load(folder));
                WhisperDecodingOptions options;
                options.language = language;
                const std::string tag = name.toStdString() + " " + language.toStdString();
                Tally tally;
                // Inside the lambda `onPurpose` is the flag and hides the vector of that name,
                // which the loops after it use.
                const auto judge = [&](const File& file, bool onPurpose) {
                    const TranscriptionResult result =
                        WhisperBatchTranscription::run(file.path, *recognizer, &tokenizer, options, {}, std::stop_token());
                    // Both filter runs share this profile and the same segments, so they can
                    // differ only through the compression ratios.
                    const auto profile = Filter::energyProfile(file.path);
                    const WhisperFilteredTranscript now = Filter::filter(result, profile);
                    // Before: each segment's ratio was its own text's.
                    TranscriptionResult alone = result;
                    for (TranscriptionSegment& segment : alone.segments)
                        segment.compressionRatio = double(WhisperTextCompression::compressionRatio(segment.text));
                    const WhisperFilteredTranscript before = Filter::filter(alone, profile);
                    // A segment is matched by its start time and exact text, as nothing else links
                    // the two lists. One whose start or text differed after filtering would count
                    // as dropped.
                    const auto keptIn = [](const WhisperFilteredTranscript& filtered, const TranscriptionSegment& segment) {
                        return std::any_of(filtered.result.segments.begin(), filtered.result.segments.end(), [&](const TranscriptionSegment& kept) {
                            return kept.startTime == segment.startTime && kept.text == segment.text;
                        });
                    };
                    // A decode's segments share its ratio: a change of ratio starts the next.
                    std::optional<double> last;
                    for (const TranscriptionSegment& segment : result.segments) {
                        // `last` starts empty for each file. Ratios 1.5, 1.5, 2.9, 2.9, 1.5 count
                        // as three decodes; if only 2.9 is over the maximum, that is one failed
                        // decode with two failed segments. Neighbouring decodes with equal ratios
                        // count as one.
                        if (segment.compressionRatio != last) ++tally.decodes;
                        const bool failed = segment.compressionRatio && *segment.compressionRatio > Filter::maximumCompressionRatio;
                        if (failed && segment.compressionRatio != last) ++tally.failedDecodes;
                        // Must come after both comparisons and before the `continue`. Otherwise
                        // passing segments would leave `last` stale and each would count as a new
                        // decode.
                        last = segment.compressionRatio;
                        if (!failed) continue;
                        ++tally.failedSegments;
                        const bool keptNow = keptIn(now, segment);
                        const bool keptBefore = keptIn(before, segment);
                        tally.keptNow += keptNow;
                        tally.keptBefore += keptBefore;
                        // The ratio printed is the decode's, also where "kept before" was decided
                        // by the text's own. It has a value here, since `failed` requires one.
                        std::cout << tag << " " << segment.startTime << "-" << segment.endTime << " decode "
                                  << *segment.compressionRatio << (keptBefore ? " kept before" : "") << (keptNow ? " kept now" : "")
                                  << ": " << segment.text.toStdString() << "\n";
                    }
                    if (!onPurpose) return;
                    QStringList words;
                    for (const TranscriptionSegment& segment : now.result.segments) words += test::normalisedWords(segment.text);
                    // The kept words are compared with what the model wrote, not with the line
                    // that was spoken, so recognition errors do not count as the filter's losses.
                    QStringList written;
                    for (const TranscriptionSegment& segment : result.segments) written += test::normalisedWords(segment.text);
                    tally.repeatedWords += int(written.size());
                    tally.repeatedWordsKept += int(words.size());
                    if (words != written)
                        std::cout << tag << " said on purpose, written \"" << written.join(' ').toStdString() << "\", kept \""
                                  << words.join(' ').toStdString() << "\"\n";
                };
                for (const File& file : files) judge(file, false);
                // The Russian runs skip these files, so their summary reads 0 of 0 words.
                if (language == QStringLiteral("en"))
                    for (const File& file : onPurpose) judge(file, true);
                std::cout << tag << ": decodes " << tally.decodes << ", failing Whisper's check " << tally.failedDecodes << " with "
                          << tally.failedSegments << " segments, of them kept now " << tally.keptNow << ", before "
                          << tally.keptBefore << "; words said on purpose kept " << tally.repeatedWordsKept << " of "
                          << tally.repeatedWords << "\n";
                // The tag keeps the counters of each model and language apart in the single
                // benchmark row, for example "whisper-tiny-int8 en_kept_now".
                state.counters[tag + "_failed_segments"] = tally.failedSegments;
                state.counters[tag + "_kept_now"] = tally.keptNow;
                state.counters[tag + "_kept_before"] = tally.keptBefore;
            }
    }
}
// One iteration already covers every model, language and file. Another would load and decode
// everything again and print the same report twice.
BENCHMARK(BM_Loops)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

#include "WhisperHallucinationFilter.h"

#include "AudioDecoder.h"
#include "EnergyVoiceActivityDetector.h"
#include "WhisperTextCompression.h"
#include "WhisperTranscriptSanitizer.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace sorvel::whisper {
namespace {

constexpr std::size_t frameLength = 1600;

struct RepetitionState {
    std::optional<QString> lastKept;
    int repeats = 0;
};

bool failedDecode(const TranscriptionSegment& segment) {
    return segment.compressionRatio && *segment.compressionRatio > WhisperHallucinationFilter::maximumCompressionRatio;
}

// For each segment whose decode failed Whisper's check, the text of the others of its run of such
// segments, before it and after it; empty for the rest.
std::vector<QString> restOfFailedRuns(const std::vector<TranscriptionSegment>& segments) {
    std::vector<QString> rest(segments.size());
    for (std::size_t from = 0; from < segments.size();) {
        if (!failedDecode(segments[from])) {
            ++from;
            continue;
        }
        std::size_t to = from;
        QString run;
        std::vector<qsizetype> starts;
        for (; to < segments.size() && failedDecode(segments[to]); ++to) {
            starts.push_back(run.size());
            run += segments[to].text;
        }
        for (std::size_t i = from; i < to; ++i) {
            const qsizetype start = starts[i - from];
            rest[i] = run.left(start) + run.mid(start + segments[i].text.size());
        }
        from = to;
    }
    return rest;
}

// For each segment, whether its nearest neighbours with text are the model's tags of what it
// heard, close beside it, on each side it has any (WhisperHallucinationFilter::tagsBeside).
std::vector<bool> amidTags(const std::vector<TranscriptionSegment>& segments) {
    using F = WhisperHallucinationFilter;
    // The segments with text, in order, and which of them are tags: each judged once.
    std::vector<std::size_t> withText;
    std::vector<bool> tag;
    for (std::size_t i = 0; i < segments.size(); ++i)
        if (!F::normalize(segments[i].text).isEmpty()) {
            withText.push_back(i);
            tag.push_back(F::isNonSpeechTag(segments[i].text));
        }
    std::vector<bool> amid(segments.size());
    for (std::size_t k = 0; k < withText.size(); ++k) {
        const TranscriptionSegment& segment = segments[withText[k]];
        const bool first = k == 0;
        const bool last = k + 1 == withText.size();
        const bool tagBefore =
            !first && tag[k - 1] && segment.startTime - segments[withText[k - 1]].endTime <= F::tagsBeside;
        const bool tagAfter = !last && tag[k + 1] && segments[withText[k + 1]].startTime - segment.endTime <= F::tagsBeside;
        amid[withText[k]] = (tagBefore || tagAfter) && (tagBefore || first) && (tagAfter || last);
    }
    return amid;
}

std::optional<WhisperDroppedSegment::Reason>
judge(const TranscriptionSegment& segment, const QString& normalized, RepetitionState& state, const QString& restOfLoop,
      bool amidTags, const std::optional<WhisperHallucinationFilter::EnergyProfile>& energies) {
    using F = WhisperHallucinationFilter;
    using Reason = WhisperDroppedSegment::Reason;
    if (auto reason = F::fillerReason(normalized)) return reason;
    if (F::isNonSpeechTag(segment.text)) return Reason::knownFiller();
    const bool failed = failedDecode(segment);
    if (state.lastKept && *state.lastKept == normalized) {
        const int n = state.repeats + 1;
        state.repeats = n;
        if (n > 1 || failed) return Reason::repetition(n + 1);
    } else {
        state.repeats = 0;
    }
    // In a decode that looped, a segment goes that repeats itself or what the rest of the loop
    // holds, the loop's first round too; what the decode wrote once may still be what was said.
    if (failed &&
        (double(WhisperTextCompression::compressionRatio(segment.text)) > F::segmentCompressionThreshold ||
         (!restOfLoop.isEmpty() &&
          double(WhisperTextCompression::compressionRatio(segment.text, restOfLoop)) > F::maximumCompressionRatio)))
        return Reason::gibberish();
    if (segment.averageLogProbability && *segment.averageLogProbability < F::lowLogProbability &&
        (amidTags || F::wordsAstray(segment) ||
         (segment.noSpeechProbability && *segment.noSpeechProbability > F::highNoSpeechProbability)))
        return Reason::lowConfidence();
    if (energies && !F::hasVoice(segment.startTime - F::voiceSlack, segment.endTime + F::voiceSlack, *energies))
        return Reason::silence();
    return std::nullopt;
}

// Languages written in Latin or Cyrillic letters. In their text a run of another script (kana,
// Han, Hangul, Arabic...) is what the model wrote once it lost the voice: a Russian line that
// ends in Japanese nobody said, which the window's font cannot even draw.
bool writtenInLatinOrCyrillic(const std::optional<QString>& language) {
    static const QSet<QString> codes = [] {
        const QStringList listed = QStringLiteral(
            "ru uk be bg sr mk kk tt ba tg mn en de fr es it pt nl pl cs sk sl hr bs ro hu fi et lv lt sv no "
            "nn da is tr az uz tk id ms vi tl sw ca gl eu cy af sq mt lb la oc br fo ht mi haw jw su ln sn so "
            "yo ha").split(QLatin1Char(' '));
        return QSet<QString>(listed.begin(), listed.end());
    }();
    return language && codes.contains(*language);
}

bool foreignLetter(char32_t point) {
    if (!QChar::isLetter(point)) return false;
    switch (QChar::script(point)) {
    case QChar::Script_Latin:
    case QChar::Script_Cyrillic:
    case QChar::Script_Greek:
    case QChar::Script_Common:
    case QChar::Script_Inherited:
        return false;
    default:
        return true;
    }
}

// A text's runs of a foreign script apart from the rest: a run starts at a foreign letter and
// takes the marks, signs and punctuation after it ("ー", "。"), up to a space or a letter of the
// text's own scripts.
struct ForeignRuns {
    QString kept;
    QString gone; // the runs, a space between two
};

ForeignRuns foreignRunsOf(const QString& text) {
    ForeignRuns split;
    bool inRun = false;
    for (const char32_t point : text.toUcs4()) {
        const QChar::Script script = QChar::script(point);
        const bool ofTheRun = inRun && point > 0x7f && !QChar::isSpace(point) &&
                              (script == QChar::Script_Common || script == QChar::Script_Inherited);
        const bool foreign = foreignLetter(point) || ofTheRun;
        if (foreign && !inRun && !split.gone.isEmpty()) split.gone += QLatin1Char(' ');
        (foreign ? split.gone : split.kept) += QString::fromUcs4(&point, 1);
        inRun = foreign;
    }
    if (split.gone.isEmpty()) {
        split.kept = text;
        return split;
    }
    const bool leadingSpace = text.startsWith(QLatin1Char(' '));
    split.kept = split.kept.simplified();
    if (leadingSpace && !split.kept.isEmpty()) split.kept.prepend(QLatin1Char(' '));
    return split;
}

// The segment less its foreign runs, and what went: its words that were wholly foreign lose their
// time too, so the segment ends with its last word of the language.
std::optional<std::pair<TranscriptionSegment, WhisperDroppedSegment>> withoutForeignScript(const TranscriptionSegment& segment) {
    ForeignRuns split = foreignRunsOf(segment.text);
    if (split.gone.isEmpty()) return std::nullopt;
    TranscriptionSegment kept = segment;
    kept.text = std::move(split.kept);
    WhisperDroppedSegment dropped{segment.startTime, segment.endTime, std::move(split.gone),
                                  WhisperDroppedSegment::Reason::lowConfidence()};
    std::optional<std::pair<double, double>> gone;
    kept.words.clear();
    for (const TranscriptionWord& word : segment.words) {
        TranscriptionWord left = word;
        left.text = foreignRunsOf(word.text).kept;
        if (WhisperHallucinationFilter::normalize(left.text).isEmpty() &&
            !WhisperHallucinationFilter::normalize(word.text).isEmpty()) {
            gone = gone ? std::pair{std::min(gone->first, word.startTime), std::max(gone->second, word.endTime)}
                        : std::pair{word.startTime, word.endTime};
            continue;
        }
        kept.words.push_back(std::move(left));
    }
    if (!kept.words.empty()) {
        kept.startTime = std::max(kept.startTime, kept.words.front().startTime);
        kept.endTime = std::min(kept.endTime, kept.words.back().endTime);
    }
    if (gone) std::tie(dropped.start, dropped.end) = *gone;
    return std::pair{std::move(kept), std::move(dropped)};
}

// The bracket of a tag the text ends inside of ('[' of "[Birds"), if any.
std::optional<QChar> openTagAtEnd(const QString& text) {
    for (const auto& [open, close] : {std::pair{u'[', u']'}, std::pair{u'(', u')'}})
        if (text.lastIndexOf(QChar(open)) > text.lastIndexOf(QChar(close))) return QChar(open);
    return std::nullopt;
}

} // namespace

// What Whisper writes where nobody speaks, learnt from subtitled videos: their credits and calls to
// subscribe, in Russian and English, which the application transcribes, and in the languages the
// model takes silence and music for when it detects the language. Only a whole segment is one: a
// sentence that holds "thank you" is speech.
const QStringList& WhisperHallucinationFilter::exactFillers() {
    static const QStringList phrases{
        QStringLiteral("продолжение следует"), QStringLiteral("спасибо за просмотр"),
        QStringLiteral("подписывайтесь на канал"), QStringLiteral("ставьте лайки"), QStringLiteral("субтитры"),
        QStringLiteral("thank you for watching"), QStringLiteral("thanks for watching"),
        QStringLiteral("thank you so much for watching"), QStringLiteral("thank you very much for watching"),
        QStringLiteral("thank you for watching and see you next time"),
        QStringLiteral("thanks for watching and see you next time"), QStringLiteral("like and subscribe"),
        QStringLiteral("please like and subscribe"), QStringLiteral("dont forget to like and subscribe"),
        QStringLiteral("subtitles"),
        QStringLiteral("untertitel der amaraorgcommunity"),
        QStringLiteral("soustitres réalisés par la communauté damaraorg"),
        QStringLiteral("soustitres réalisés para la communauté damaraorg"),
        QStringLiteral("subtítulos realizados por la comunidad de amaraorg"),
        QStringLiteral("subtítulos por la comunidad de amaraorg"),
        QStringLiteral("sottotitoli creati dalla comunità amaraorg"),
        QStringLiteral("legendas pela comunidade amaraorg"), QStringLiteral("시청해주셔서 감사합니다"),
        QStringLiteral("ご視聴ありがとうございました"), QStringLiteral("请不吝点赞 订阅 转发 打赏支持明镜与点点栏目"),
        QStringLiteral("字幕由amaraorg社区提供")};
    return phrases;
}

const QStringList& WhisperHallucinationFilter::namedFillers() {
    static const QStringList phrases{
        QStringLiteral("субтитры сделал"), QStringLiteral("субтитры создавал"), QStringLiteral("субтитры и перевод"),
        QStringLiteral("редактор субтитров"), QStringLiteral("корректор"), QStringLiteral("субтитры делал"),
        QStringLiteral("subtitles by"), QStringLiteral("subtitled by"), QStringLiteral("captions by"),
        QStringLiteral("captioning by"), QStringLiteral("closed captioning by"), QStringLiteral("transcription by"),
        QStringLiteral("please subscribe"), QStringLiteral("untertitel im auftrag"), QStringLiteral("untertitelung des"),
        QStringLiteral("soustitrage"), QStringLiteral("sottotitoli e revisione a cura di"),
        QStringLiteral("ondertiteld door")};
    return phrases;
}

QString WhisperHallucinationFilter::normalize(const QString& text) {
    static const QRegularExpression foreign(QStringLiteral("[^\\p{L}\\p{N} ]"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression spaces(QStringLiteral("\\s+"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    QString normalized = text.toLower();
    normalized.remove(foreign);
    normalized.replace(spaces, QStringLiteral(" "));
    qsizetype first = 0;
    qsizetype last = normalized.size();
    auto blank = [&](qsizetype i) {
        return normalized[i] == QLatin1Char(' ') || normalized[i] == QLatin1Char('\t');
    };
    while (first < last && blank(first))
        ++first;
    while (last > first && blank(last - 1))
        --last;
    return normalized.mid(first, last - first);
}

std::optional<WhisperDroppedSegment::Reason>
WhisperHallucinationFilter::fillerReason(const QString& normalizedText) {
    if (exactFillers().contains(normalizedText)) return WhisperDroppedSegment::Reason::knownFiller();
    for (const QString& phrase : namedFillers()) {
        if (!normalizedText.startsWith(phrase)) continue;
        const QStringList tail =
            normalizedText.mid(phrase.size()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (tail.size() <= namedFillerTailLimit) return WhisperDroppedSegment::Reason::knownFiller();
    }
    return std::nullopt;
}

QString WhisperHallucinationFilter::withoutTags(const QString& text) {
    // A tag the text ends inside of ("[B" of a cut caption) goes too.
    static const QRegularExpression tags(QStringLiteral("\\[[^\\]]*(\\]|$)|\\([^)]*(\\)|$)|\\*[^*]*\\*|♪"));
    static const QRegularExpression spaces(QStringLiteral("\\s{2,}"));
    QString kept = text;
    kept.remove(tags);
    kept.replace(spaces, QStringLiteral(" "));
    return kept;
}

bool WhisperHallucinationFilter::isNonSpeechTag(const QString& text) {
    return !normalize(text).isEmpty() && normalize(withoutTags(text)).isEmpty();
}

bool WhisperHallucinationFilter::wordsAstray(const TranscriptionSegment& segment) {
    double score = 0;
    int words = 0;
    for (const TranscriptionWord& word : segment.words) {
        // Marks are written as words of their own and take no time.
        if (std::none_of(word.text.begin(), word.text.end(), [](QChar c) { return c.isLetterOrNumber(); })) continue;
        ++words;
        const double duration = word.endTime - word.startTime;
        if (duration < shortestWord) score += (shortestWord - duration) * 15;
        if (duration > longestWord) score += duration - longestWord;
    }
    return words > 0 && (score >= anomalyScore || score + 0.01 >= words);
}

bool WhisperHallucinationFilter::hasVoice(double start, double end, const EnergyProfile& energies) {
    const auto count = qint64(energies.values.size());
    if (!std::isfinite(start) || !std::isfinite(end) || energies.frameDuration <= 0) return false;
    const auto first = qint64(start / energies.frameDuration);
    const auto last = qint64(end / energies.frameDuration);
    if (first >= count) return false;
    const qint64 to = std::min(count, std::max(first + 1, last));
    double run = 0;
    double longest = 0;
    for (qint64 i = std::max<qint64>(first, 0); i < to; ++i) {
        run =
            double(energies.values[std::size_t(i)]) >= energies.threshold ? run + energies.frameDuration : 0;
        longest = std::max(longest, run);
    }
    return longest >= minimumVoicedDuration;
}

WhisperHallucinationFilter::EnergyProfile
WhisperHallucinationFilter::energyProfile(const std::vector<float>& samples) {
    EnergyProfile profile;
    const std::span<const float> all(samples);
    for (std::size_t first = 0; first < samples.size(); first += frameLength)
        profile.values.push_back(EnergyVoiceActivityDetector::rms(
            all.subspan(first, std::min(frameLength, samples.size() - first))));
    std::vector<float> sorted = profile.values;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    const float floor = n ? sorted[std::min(n - 1, std::size_t(double(n) * 0.2))] : 0.0f;
    profile.threshold = std::clamp(double(floor) * 3, 0.008, 0.02);
    return profile;
}

std::optional<WhisperHallucinationFilter::EnergyProfile>
WhisperHallucinationFilter::energyProfile(const QString& audioFilePath) {
    std::vector<float> samples;
    try {
        samples = AudioDecoder::decode(audioFilePath, AudioDecoder::ChannelMix::sum);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (samples.empty()) return std::nullopt;
    return energyProfile(samples);
}

WhisperFilteredTranscript WhisperHallucinationFilter::filter(const TranscriptionResult& result,
                                                             const std::optional<QString>& audioFilePath) {
    return filter(result, audioFilePath ? energyProfile(*audioFilePath) : std::nullopt);
}

WhisperFilteredTranscript WhisperHallucinationFilter::filter(const TranscriptionResult& result,
                                                             const std::optional<EnergyProfile>& energies) {
    WhisperFilteredTranscript filtered;
    filtered.result.languageCode = result.languageCode;
    RepetitionState state;
    const std::vector<QString> restOfLoops = restOfFailedRuns(result.segments);
    const std::vector<bool> betweenTags = amidTags(result.segments);
    const bool ownScriptsOnly = writtenInLatinOrCyrillic(result.languageCode);
    for (std::size_t i = 0; i < result.segments.size(); ++i) {
        TranscriptionSegment segment = result.segments[i];
        auto cleaned = ownScriptsOnly ? withoutForeignScript(segment) : std::nullopt;
        // A known filler of another language stays one: judged whole below.
        if (cleaned && !fillerReason(normalize(segment.text))) {
            if (normalize(cleaned->first.text).isEmpty()) {
                filtered.dropped.push_back({segment.startTime, segment.endTime, segment.text,
                                            WhisperDroppedSegment::Reason::lowConfidence()});
                continue;
            }
            filtered.dropped.push_back(std::move(cleaned->second));
            segment = std::move(cleaned->first);
        }
        const QString normalized = normalize(segment.text);
        if (normalized.isEmpty()) {
            ++filtered.punctuationOnly;
            continue;
        }
        // The end of a tag the segment before began ("[Birds" / "chirping]") is a tag too.
        if (const std::optional<QChar> open = i > 0 ? openTagAtEnd(result.segments[i - 1].text) : std::nullopt;
            open && isNonSpeechTag(*open + segment.text)) {
            filtered.dropped.push_back(
                {segment.startTime, segment.endTime, segment.text, WhisperDroppedSegment::Reason::knownFiller()});
            continue;
        }
        if (const auto reason = judge(segment, normalized, state, restOfLoops[i], betweenTags[i], energies)) {
            filtered.dropped.push_back({segment.startTime, segment.endTime, segment.text, *reason});
            continue;
        }
        state.lastKept = normalized;
        TranscriptionSegment kept = segment;
        kept.id = qint64(filtered.result.segments.size());
        filtered.result.segments.push_back(std::move(kept));
    }
    for (const TranscriptionSpan& span : result.emptySpans) {
        if (energies && !hasVoice(span.start, span.end, *energies))
            ++filtered.silentEmptySpans;
        else
            filtered.dropped.push_back(
                {span.start, span.end, QString(), WhisperDroppedSegment::Reason::noText()});
    }
    QStringList texts;
    for (const TranscriptionSegment& segment : filtered.result.segments)
        texts.append(segment.text);
    filtered.result.text = WhisperTranscriptSanitizer::sanitize(texts.join(QLatin1Char(' ')));
    return filtered;
}

} // namespace sorvel::whisper

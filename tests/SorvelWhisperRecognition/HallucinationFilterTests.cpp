#include "SorvelWhisper/WhisperHallucinationFilter.h"
#include "SorvelWhisper/WhisperTextCompression.h"
#include "SpeechFiles.h"

#include <gtest/gtest.h>

namespace sorvel::whisper {
void PrintTo(const WhisperDroppedSegment& dropped, std::ostream* out) {
    static const char* const kinds[] = {"repetition", "silence", "knownFiller", "lowConfidence", "gibberish", "noText"};
    *out << dropped.start << "-" << dropped.end << " " << kinds[int(dropped.reason.kind)];
    if (dropped.reason.kind == WhisperDroppedSegment::Reason::Kind::repetition) *out << "(" << dropped.reason.count << ")";
    *out << " \"" << dropped.text.toStdString() << "\"";
}
} // namespace sorvel::whisper

using namespace sorvel::whisper;
using Reason = WhisperDroppedSegment::Reason;
using Profile = WhisperHallucinationFilter::EnergyProfile;

namespace {

TranscriptionSegment segment(double start, double end, const char* text,
                             std::optional<double> compression = 1.2,
                             std::optional<double> logProbability = std::nullopt,
                             std::optional<double> noSpeech = std::nullopt) {
    TranscriptionSegment s;
    s.startTime = start;
    s.endTime = end;
    s.text = QString::fromUtf8(text);
    s.compressionRatio = compression;
    s.averageLogProbability = logProbability;
    s.noSpeechProbability = noSpeech;
    return s;
}

struct FilterCase {
    const char* name;
    std::vector<TranscriptionSegment> segments;
    std::vector<std::optional<Reason>> outcome; // nothing = kept
    int punctuationOnly = 0;
};

// A text whose own raw-DEFLATE ratio is above 2.2.
const char* const loop = "ба ба ба ба ба ба ба ба ба ба ба ба ба ба ба ба ба ба ба ба ба ба";

// The segments of one decode, a second each from start, as the engine's pieces give them: each
// carries the ratio of the decode's whole text.
std::vector<TranscriptionSegment> decode(double start, const std::vector<const char*>& texts) {
    QString joined;
    for (const char* text : texts) joined += QString::fromUtf8(text);
    const double ratio = WhisperTextCompression::compressionRatio(joined);
    std::vector<TranscriptionSegment> segments;
    for (const char* text : texts) {
        segments.push_back(segment(start, start + 1, text, ratio));
        start += 1;
    }
    return segments;
}

std::vector<TranscriptionSegment> operator+(std::vector<TranscriptionSegment> a, const std::vector<TranscriptionSegment>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const char* const notMuch = " Не очень много,";
const char* const butNotMuch = " но это не очень много,";

} // namespace

TEST(HallucinationFilterTest, SegmentRules) {
    const std::vector<FilterCase> cases{
        {"fillers",
         {segment(0, 1, "Продолжение следует..."), segment(1, 2, "Субтитры."),
          segment(2, 3, "Субтитры создавал неизвестный автор"),
          segment(3, 4, "Корректор текста выпуска номер пять"), segment(4, 5, "Спасибо за просмотр!")},
         {Reason::knownFiller(), Reason::knownFiller(), Reason::knownFiller(), std::nullopt,
          Reason::knownFiller()}},
        {"the model's tags of what it heard, not what was said",
         {segment(0, 1, "[Music]"), segment(1, 2, " (upbeat music)"), segment(2, 3, "*applause*"),
          segment(3, 4, "[Music] [Music]"), segment(4, 5, "Music is loud."), segment(5, 6, "Да (тихо)")},
         {Reason::knownFiller(), Reason::knownFiller(), Reason::knownFiller(), Reason::knownFiller(), std::nullopt,
          std::nullopt}},
        // Fault mended: a tag cut in two by its segments left «chirping]» in a record of a fan.
        {"a tag whose segments cut it in two",
         {segment(0, 1, " [Birds"), segment(1, 2, " chirping]"), segment(2, 3, " (soft"), segment(3, 4, " music)"),
          segment(4, 5, " [Music]"), segment(5, 6, " chirping]"), segment(6, 7, " [Birds"), segment(7, 8, " chirping] Hello.")},
         {Reason::knownFiller(), Reason::knownFiller(), Reason::knownFiller(), Reason::knownFiller(),
          Reason::knownFiller(), std::nullopt, Reason::knownFiller(), std::nullopt}},
        {"punctuation only",
         {segment(0, 1, "…"), segment(1, 2, "?!"), segment(2, 3, "Да.")},
         {std::nullopt},
         2},
        {"third repeat",
         {segment(0, 1, "Всем привет."), segment(1, 2, "Всем привет."), segment(2, 3, "всем привет")},
         {std::nullopt, std::nullopt, Reason::repetition(3)}},
        {"compressible repeat",
         {segment(0, 1, "Всем привет."), segment(1, 2, "Всем привет.", 2.5)},
         {std::nullopt, Reason::repetition(2)}},
        {"fillers keep the repetition state",
         {segment(0, 1, "Всем привет."), segment(1, 2, "Субтитры."), segment(2, 3, "Всем привет.", 2.5)},
         {std::nullopt, Reason::knownFiller(), Reason::repetition(2)}},
        {"gibberish needs both ratios",
         {segment(0, 1, loop, 2.5), segment(1, 2, loop, 2.4), segment(2, 3, "Совсем другой текст.", 2.5)},
         {Reason::gibberish(), std::nullopt, std::nullopt}},
        {"fillers in English, whole segments only",
         {segment(0, 1, "Thank you for watching."), segment(1, 2, "Thanks for watching!"),
          segment(2, 3, "Subtitles by the Amara.org community"), segment(3, 4, "Please subscribe to my channel."),
          segment(4, 5, "Thank you for watching the kids yesterday, it helped a lot."), segment(5, 6, "Thank you."),
          segment(6, 7, "Please subscribe me to the weekly status report.")},
         {Reason::knownFiller(), Reason::knownFiller(), Reason::knownFiller(), Reason::knownFiller(), std::nullopt,
          std::nullopt, std::nullopt}},
        {"fillers of the languages Whisper takes silence for, and the Russian credits",
         {segment(0, 1, "Untertitel der Amara.org-Community"), segment(1, 2, "ご視聴ありがとうございました。"),
          segment(2, 3, "Sous-titrage Société Radio-Canada"), segment(3, 4, "Субтитры делал DimaTorzok"),
          segment(4, 5, "Спасибо за просмотр презентации, теперь вопросы.")},
         {Reason::knownFiller(), Reason::knownFiller(), Reason::knownFiller(), Reason::knownFiller(), std::nullopt}},
        // A loop in one decode, shared out to short segments: the decode's text fails Whisper's
        // check though no segment does alone; what the rest of the loop holds goes, all its rounds.
        {"a loop shared out to short segments",
         decode(0, {notMuch, butNotMuch, butNotMuch, butNotMuch, butNotMuch}),
         {Reason::gibberish(), Reason::gibberish(), Reason::gibberish(), Reason::gibberish(), Reason::gibberish()}},
        {"a loop of two texts in turn",
         decode(0, {" Подофе, подофе, са-а-а-а…", " подофе, подофе,", " са-а-а-а.", " подофе, подофе,", " са-а-а-а."}),
         {Reason::gibberish(), Reason::gibberish(), Reason::gibberish(), Reason::gibberish(), Reason::gibberish()}},
        {"what a looping decode wrote once stays",
         decode(0, {" Мы обсудили бюджет на весну.", notMuch, notMuch, notMuch, notMuch, notMuch}),
         {std::nullopt, Reason::gibberish(), Reason::gibberish(), Reason::gibberish(), Reason::gibberish(),
          Reason::gibberish()}},
        {"a loop ends with its decode",
         decode(0, {notMuch, butNotMuch, butNotMuch, butNotMuch, butNotMuch}) +
             decode(5, {" но это не очень много, а хватит."}),
         {Reason::gibberish(), Reason::gibberish(), Reason::gibberish(), Reason::gibberish(), Reason::gibberish(),
          std::nullopt}},
        {"a line said twice on purpose, and «да, да, да»",
         decode(0, {" The release date is the end of March.", " The release date is the end of March.", " Thank you."}) +
             decode(3, {" Да, да, да."}),
         {std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
        // The decode's ratio around Whisper's 2.4; the copies compress far past it after each
        // other (above 4), the sentence said once stays well under it (below 1.5).
        {"copies in a decode just over the threshold",
         {segment(0, 1, "We discussed the budget for the spring.", 2.45),
          segment(1, 2, "The release date is the end of March.", 2.45),
          segment(2, 3, "The release date is the end of March.", 2.45)},
         {std::nullopt, Reason::gibberish(), Reason::gibberish()}},
        {"copies in a decode at the threshold",
         {segment(0, 1, "We discussed the budget for the spring.", 2.4),
          segment(1, 2, "The release date is the end of March.", 2.4),
          segment(2, 3, "The release date is the end of March.", 2.4)},
         {std::nullopt, std::nullopt, std::nullopt}},
        {"low confidence",
         {segment(0, 1, "Раз.", 1.0, -1.2, 0.7), segment(1, 2, "Два.", 1.0, -1.2, std::nullopt),
          segment(2, 3, "Три.", 1.0, std::nullopt, 0.7), segment(3, 4, "Четыре.", 1.0, -1.0, 0.7),
          segment(4, 5, "Пять.", 1.0, -1.2, 0.6)},
         {Reason::lowConfidence(), std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
        // large-v3-turbo's no-speech token is never likely: an unsure text the model wrote between
        // its own tags of what it heard goes, one beside a line or far from the tags stays.
        {"unsure between the model's tags of what it heard",
         {segment(0, 1, " Okay then.", 1.0, -1.4, 1e-10), segment(1.5, 4.34, " *music*", 1.0, -1.58, 1e-10),
          segment(4.82, 6.42, " I love you.", 1.0, -1.57, 1e-10), segment(7.7, 16.42, " *music*", 1.0, -1.81, 1e-10),
          segment(17, 18, " Hello there.", 1.0, -0.4, 1e-10), segment(18.5, 19, " [Music]"),
          segment(30, 31, " Yes.", 1.0, -1.2, 1e-10), segment(33.5, 34, " (music)"),
          segment(40, 41, " [Music]"), segment(41.5, 42.5, " Right.", 1.0, -1.3, 1e-10),
          segment(43, 44, " And the budget.", 1.0, -0.2, 1e-10)},
         {Reason::lowConfidence(), Reason::knownFiller(), Reason::lowConfidence(), Reason::knownFiller(), std::nullopt,
          Reason::knownFiller(), std::nullopt, Reason::knownFiller(), Reason::knownFiller(), std::nullopt,
          std::nullopt}},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.name);
        TranscriptionResult input;
        input.segments = c.segments;
        input.languageCode = QStringLiteral("ru");
        const auto filtered = WhisperHallucinationFilter::filter(input, std::optional<Profile>());
        EXPECT_EQ(filtered.punctuationOnly, c.punctuationOnly);
        std::vector<WhisperDroppedSegment> dropped;
        QStringList kept;
        std::size_t next = 0;
        for (const auto& s : c.segments) {
            if (WhisperHallucinationFilter::normalize(s.text).isEmpty()) continue;
            const auto& expected = c.outcome.at(next++);
            if (expected)
                dropped.push_back({s.startTime, s.endTime, s.text, *expected});
            else
                kept.append(s.text);
        }
        EXPECT_EQ(filtered.dropped, dropped);
        // Every case is told, not just the first that fails.
        EXPECT_EQ(filtered.result.segments.size(), std::size_t(kept.size()));
        if (filtered.result.segments.size() != std::size_t(kept.size())) continue;
        for (std::size_t i = 0; i < filtered.result.segments.size(); ++i) {
            EXPECT_EQ(filtered.result.segments[i].id, qint64(i));
            EXPECT_EQ(filtered.result.segments[i].text, kept[qsizetype(i)]);
        }
        EXPECT_EQ(filtered.result.languageCode, input.languageCode);
        EXPECT_TRUE(filtered.result.emptySpans.empty());
    }
}

// An unsure text whose words' times fit no voice goes, as openai-whisper judges a segment's words:
// large-v3-turbo wrote «I'm going to go to the next one.» over keys typed, seven of its eight words
// in no time at all. The same words written surely, and an unsure line timed as said, stay.
TEST(HallucinationFilterTest, AnUnsureTextWhoseWordsFitNoVoiceGoes) {
    const auto timed = [](std::vector<std::pair<const char*, double>> words, double logProbability) {
        TranscriptionSegment s = segment(32.26, 32.26, "", 1.0, logProbability, 1e-10);
        double at = s.startTime;
        for (const auto& [text, seconds] : words) {
            s.text += QString::fromUtf8(text);
            s.words.push_back({QString::fromUtf8(text), at, at + seconds});
            at += seconds;
        }
        s.endTime = at;
        return s;
    };
    const std::vector<std::pair<const char*, double>> crushed{{" I'm", 0.44}, {" going", 0}, {" to", 0}, {" go", 0},
                                                              {" to", 0},     {" the", 0},   {" next", 0}, {" one", 0},
                                                              {".", 0}};
    const std::vector<std::pair<const char*, double>> said{{" We", 0.2}, {" will", 0.25}, {" see", 0.3}, {".", 0}};
    const struct {
        const char* name;
        TranscriptionSegment segment;
        bool kept;
    } cases[] = {
        {"unsure, its words in no time", timed(crushed, -1.91), false},
        {"sure, the same words", timed(crushed, -0.5), true},
        {"unsure, timed as said", timed(said, -1.3), true},
        {"unsure, one word held for three seconds", timed({{" Well", 3.2}}, -1.2), false},
        {"unsure, marks alone", timed({{".", 0}}, -1.2), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TranscriptionResult input;
        input.segments = {c.segment};
        const auto filtered = WhisperHallucinationFilter::filter(input, std::optional<Profile>());
        if (c.kept) {
            EXPECT_EQ(filtered.result.segments.size(), WhisperHallucinationFilter::normalize(c.segment.text).isEmpty() ? 0u : 1u);
            EXPECT_TRUE(filtered.dropped.empty());
        } else {
            EXPECT_TRUE(filtered.result.segments.empty());
            ASSERT_EQ(filtered.dropped.size(), 1u);
            EXPECT_EQ(filtered.dropped[0].reason, Reason::lowConfidence());
        }
    }
}

TEST(HallucinationFilterTest, TheModelsTagsLeaveTheWordsAroundThem) {
    const std::vector<std::pair<QString, QString>> cases{
        {"Yes. [Budget number is arrived on Friday.] Yes. [B", "Yes. Yes. "},
        {"(upbeat music) Good morning ♪", " Good morning "},
        {"*applause* thank you", " thank you"},
        {"No tags here.", "No tags here."},
    };
    for (const auto& [text, kept] : cases) EXPECT_EQ(WhisperHallucinationFilter::withoutTags(text), kept) << text.toStdString();
}

// In a language of Latin or Cyrillic letters, a run of another script is what the model made up
// once it lost the voice (large-v3-turbo ended a Russian call's line in Japanese): it goes, with
// the words and the time it took, and the segment keeps what was said.
TEST(HallucinationFilterTest, ARunOfAnotherScriptGoesFromATextOfLatinOrCyrillicLetters) {
    struct Case {
        const char* name;
        std::optional<QString> language;
        const char* text;
        const char* kept; // nullptr: the whole segment dropped
        const char* gone; // what the dropped entry holds; nullptr: nothing dropped
    };
    const std::vector<Case> cases{
        {"a Russian line's made-up Japanese tail", "ru", " Надо всё проверить.今からしくっぱのうちメーシー", " Надо всё проверить.",
         "今からしくっぱのうちメーシー"},
        {"Latin words and signs in Russian stay", "ru", " Обновим Qt 6 и API — 5 € в месяц.", " Обновим Qt 6 и API — 5 € в месяц.",
         nullptr},
        {"a run in the middle", "en", " We met in 東京 yesterday.", " We met in yesterday.", "東京"},
        {"a segment of another script only", "ru", " 今日は雨です。", nullptr, " 今日は雨です。"},
        {"Greek letters stay", "en", " The angle is α.", " The angle is α.", nullptr},
        {"Japanese in Japanese", "ja", " 今日は雨です。", " 今日は雨です。", nullptr},
        {"the language unknown", std::nullopt, " Да.今から", " Да.今から", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TranscriptionResult result;
        result.languageCode = c.language;
        result.segments = {segment(3, 6, c.text)};
        const WhisperFilteredTranscript filtered = WhisperHallucinationFilter::filter(result, std::optional<Profile>());
        if (c.kept) {
            ASSERT_EQ(filtered.result.segments.size(), 1u);
            EXPECT_EQ(filtered.result.segments[0].text, QString::fromUtf8(c.kept));
        } else {
            EXPECT_TRUE(filtered.result.segments.empty());
        }
        if (c.gone) {
            ASSERT_EQ(filtered.dropped.size(), 1u);
            EXPECT_EQ(filtered.dropped[0].text, QString::fromUtf8(c.gone));
            EXPECT_EQ(filtered.dropped[0].reason, Reason::lowConfidence());
        } else {
            EXPECT_TRUE(filtered.dropped.empty());
        }
    }

    // The words wholly of the run go with their time; the word it began in keeps its own letters.
    TranscriptionResult result;
    result.languageCode = QStringLiteral("ru");
    TranscriptionSegment line = segment(0, 2.6, " Надо проверить.今からしくっぱのうち");
    line.words = {{QStringLiteral(" Надо"), 0, 0.5}, {QStringLiteral(" проверить.今から"), 0.5, 1.3},
                  {QStringLiteral("しくっぱ"), 1.3, 2.0}, {QStringLiteral("のうち"), 2.0, 2.6}};
    result.segments = {line};
    const WhisperFilteredTranscript filtered = WhisperHallucinationFilter::filter(result, std::optional<Profile>());
    ASSERT_EQ(filtered.result.segments.size(), 1u);
    const TranscriptionSegment& kept = filtered.result.segments[0];
    ASSERT_EQ(kept.words.size(), 2u);
    EXPECT_EQ(kept.words[1].text, QStringLiteral(" проверить."));
    EXPECT_DOUBLE_EQ(kept.endTime, 1.3);
    ASSERT_EQ(filtered.dropped.size(), 1u);
    EXPECT_DOUBLE_EQ(filtered.dropped[0].start, 1.3);
    EXPECT_DOUBLE_EQ(filtered.dropped[0].end, 2.6);
    EXPECT_EQ(filtered.result.text, QStringLiteral("Надо проверить."));
}

TEST(HallucinationFilterTest, CompressionOfTheTextIsRawDeflate) {
    EXPECT_GT(WhisperTextCompression::compressionRatio(QString::fromUtf8(loop)), 2.2f);
    EXPECT_LT(WhisperTextCompression::compressionRatio(QStringLiteral("Совсем другой текст.")), 2.2f);
    // With a zlib header and trailer this short text would fall below 1.
    EXPECT_GT(WhisperTextCompression::compressionRatio(QStringLiteral("Да, да, да.")), 1.0f);
}

// The loops of the table: their decodes fail Whisper's check, and each round compresses far past
// it after the rest of the loop; what was said once, and the repetitions said on purpose, stay
// well under it.
TEST(HallucinationFilterTest, ATextCompressesAsFarAsItRepeatsAnother) {
    using WhisperTextCompression::compressionRatio;
    const auto ratio = [](const char* text, const char* seen = "") {
        return double(compressionRatio(QString::fromUtf8(text), QString::fromUtf8(seen)));
    };
    const double threshold = WhisperHallucinationFilter::maximumCompressionRatio;
    EXPECT_GT(ratio(" Не очень много, но это не очень много, но это не очень много, но это не очень много, но это не "
                    "очень много,"),
              threshold + 1);
    EXPECT_GT(ratio(butNotMuch, " Не очень много, но это не очень много,"), 2 * threshold);
    EXPECT_GT(ratio(" Не очень много,", " но это не очень много, но это не очень много,"), threshold + 1);
    EXPECT_GT(ratio(" Подофе, подофе, са-а-а-а…", " подофе, подофе, са-а-а-а. подофе, подофе,"), threshold + 1);
    EXPECT_LT(ratio(" Мы обсудили бюджет на весну.", " Не очень много, Не очень много, Не очень много,"), threshold - 1);
    EXPECT_LT(ratio(" We discussed the budget for the spring.", " The release date is the end of March."), 1.5);
    EXPECT_GT(ratio(" The release date is the end of March.", " The release date is the end of March."), 2 * threshold);
    EXPECT_LT(ratio(" The release date is the end of March. The release date is the end of March. Thank you."),
              threshold - 0.5);
    EXPECT_LT(ratio(" Да, да, да."), threshold - 1);
    EXPECT_LT(ratio(" I agree with that, but the training will take at least six weeks.",
                    " Good. Then we can keep the hiring plan for the spring and open two new positions in the support team."),
              threshold - 1);
    EXPECT_EQ(compressionRatio(QStringLiteral("Всем привет."), QString()), compressionRatio(QStringLiteral("Всем привет.")));
}

TEST(HallucinationFilterTest, LoudnessDecidesSilenceAndEmptySpans) {
    Profile profile;
    profile.values = std::vector<float>(100, 0.001f);
    for (int i = 20; i < 23; ++i)
        profile.values[std::size_t(i)] = 0.5f;
    profile.threshold = 0.02;
    EXPECT_TRUE(WhisperHallucinationFilter::hasVoice(2.0, 2.4, profile));
    EXPECT_FALSE(WhisperHallucinationFilter::hasVoice(2.05, 2.25, profile)); // two frames only
    EXPECT_FALSE(WhisperHallucinationFilter::hasVoice(10.0, 12.0, profile)); // beyond the profile
    EXPECT_FALSE(WhisperHallucinationFilter::hasVoice(5.0, 4.0, profile));

    // A short answer's timestamps may hold less of the word than the filter asks for: its voice
    // is looked for a little beyond them.
    TranscriptionResult input;
    input.segments = {segment(2.1, 2.25, "Голос."), segment(5.0, 6.0, "Тишина.")};
    input.emptySpans = {{1.9, 2.4}, {6.0, 7.0}};
    const auto withProfile = WhisperHallucinationFilter::filter(input, profile);
    ASSERT_EQ(withProfile.result.segments.size(), 1u);
    EXPECT_EQ(withProfile.result.text, QStringLiteral("Голос."));
    EXPECT_EQ(withProfile.silentEmptySpans, 1);
    EXPECT_EQ(withProfile.dropped,
              (std::vector<WhisperDroppedSegment>{{5.0, 6.0, QStringLiteral("Тишина."), Reason::silence()},
                                                  {1.9, 2.4, QString(), Reason::noText()}}));
    const auto without = WhisperHallucinationFilter::filter(input, std::optional<Profile>());
    EXPECT_EQ(without.result.segments.size(), 2u);
    EXPECT_EQ(without.silentEmptySpans, 0);
    EXPECT_EQ(without.dropped.size(), 2u);

    EXPECT_DOUBLE_EQ(WhisperHallucinationFilter::energyProfile(std::vector<float>(16000, 0.001f)).threshold,
                     0.008);
    const auto quiet = WhisperHallucinationFilter::energyProfile(std::vector<float>(16000, 0.01f));
    EXPECT_DOUBLE_EQ(quiet.threshold, 0.02);
    EXPECT_EQ(quiet.values.size(), 10u);
    EXPECT_FALSE(WhisperHallucinationFilter::energyProfile(QStringLiteral("/nonexistent/file.wav")));

    const auto empty = WhisperHallucinationFilter::filter(TranscriptionResult{}, std::optional<Profile>());
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_TRUE(empty.result.text.isEmpty());
    EXPECT_TRUE(empty.dropped.empty());
}

TEST(HallucinationFilterTest, TheAudioFileDecidesWhereNobodySpoke) {
    const auto& speech = sorvel::test::SpeechFiles::meeting();
    const auto [pauseStart, pauseEnd] = speech.longPauses.front();
    TranscriptionResult input;
    input.segments = {segment(0.0, 3.0, "Добрый день, коллеги."),
                      segment(pauseStart + 0.5, pauseEnd - 0.5, "Тишина.")};
    input.emptySpans = {{pauseStart + 0.5, pauseEnd - 0.5}, {10.0, 14.0}};
    const auto filtered = WhisperHallucinationFilter::filter(input, std::optional<QString>(speech.path));
    ASSERT_EQ(filtered.result.segments.size(), 1u);
    EXPECT_EQ(filtered.result.segments[0].text, QStringLiteral("Добрый день, коллеги."));
    EXPECT_EQ(filtered.silentEmptySpans, 1);
    ASSERT_EQ(filtered.dropped.size(), 2u);
    EXPECT_EQ(filtered.dropped[0].reason, Reason::silence());
    EXPECT_EQ(filtered.dropped[1].reason, Reason::noText());
}

// Fault mended: whisper-tiny placed "See you on Monday.", "Perfect." and eight more real words of
// a ten-minute meeting 0.3-0.6 s into the pause after their sound, and the filter dropped them as
// silence. A word placed that far beside its sound, in either pause of the meeting file, is kept;
// one in a pause's middle, a second or more from any voice, is not. Each case's place gives its
// voice 0.15 s or more beyond what the filter needs, and would need 0.2 s more than the old reach.
TEST(HallucinationFilterTest, AWordPlacedIntoThePauseBesideItsSoundKeepsIt) {
    const auto& speech = sorvel::test::SpeechFiles::meeting();
    const auto profile = WhisperHallucinationFilter::energyProfile(speech.path);
    ASSERT_TRUE(profile);
    const struct {
        const char* name;
        bool fromItsEnd; // the times are from the pause's end, else from its start
        double start, end;
        bool kept;
    } cases[] = {
        {"a line's last word placed into the pause after it", false, -0.2, 0.3, true},
        {"a first word placed before its sound", true, -0.5, -0.1, true},
        {"the pause's middle", false, 1.0, 2.0, false},
    };
    for (const auto& [pauseStart, pauseEnd] : speech.longPauses) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " in the pause at " + std::to_string(pauseStart));
            const double from = c.fromItsEnd ? pauseEnd : pauseStart;
            const double start = from + c.start, end = from + c.end;
            TranscriptionResult input;
            input.segments = {segment(start, end, "Perfect.")};
            const auto filtered = WhisperHallucinationFilter::filter(input, profile);
            EXPECT_EQ(filtered.result.segments.size(), c.kept ? 1u : 0u);
            if (!c.kept) {
                ASSERT_EQ(filtered.dropped.size(), 1u);
                EXPECT_EQ(filtered.dropped[0].reason, Reason::silence());
            }
        }
    }
}

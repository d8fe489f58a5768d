/*
 * Checks the whisper tokenizer against two sources: a fixture model directory on disk and a tiny
 * vocabulary built in memory. The in-memory one is written as a JSON document and read back
 * through WhisperTokenizerFile, so the tests go through the same parsing as a file's contents. The
 * tests cover special token ids, conversions between text and ids, and the grouping of ids into
 * words.
 */
#include "SorvelStorage/SorvelError.h"
#include "SorvelWhisper/LocalWhisperTokenizer.h"
#include "support/BuildTree.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace sorvel::whisper;

namespace {

// A small byte-level vocabulary: English pieces, CJK characters, a Cyrillic letter cut in two
// between ids, and the end-of-text token.
LocalWhisperTokenizer smallTokenizer() {
    // Id 9 holds a space and the first byte of "б" (D0 B1); id 10 holds its second byte and the
    // whole of "а". Neither is valid UTF-8 alone.
    const std::vector<std::pair<QByteArray, int>> pieces{
        {"Hello", 0},
        {" world", 1},
        {",", 2},
        {".", 3},
        {" won", 4},
        {"der", 5},
        {"\xE6\x97\xA5", 6},
        {"\xE6\x9C\xAC", 7},
        {"\xE8\xAA\x9E", 8},
        {" \xD0", 9},
        {"\xB1\xD0\xB0", 10},
        {" ", 11},
    };
    nlohmann::json vocab = nlohmann::json::object();
    // The keys must be in byte-level form: a lone D0 byte is not valid UTF-8, and dump() below
    // would throw on it.
    for (const auto& [bytes, id] : pieces)
        vocab[WhisperTokenizerFile::byteLevel(bytes).toStdString()] = id;
    const nlohmann::json document{
        {"model", {{"type", "BPE"}, {"vocab", vocab}}},
        {"added_tokens",
         {{{"id", 50}, {"content", "<|endoftext|>"}, {"special", true}},
          {{"id", 51}, {"content", "<|ru|>"}, {"special", true}}}},
    };
    return LocalWhisperTokenizer(WhisperTokenizerFile::fromJson(QByteArray::fromStdString(document.dump())));
}

// One row of the splitting table; words[i] is the text of the ids in wordTokens[i].
struct SplitCase {
    const char* name;
    std::vector<int> ids;
    QStringList words;
    std::vector<std::vector<int>> wordTokens;
};

} // namespace

TEST(TokenizerTest, SpecialTokensComeFromTheFileOrTheirFallbacks) {
    const LocalWhisperTokenizer fixture(WhisperTokenizerFile::load(
        sorvel::test::sourceDirectory() + QStringLiteral("/tests/fixtures/models/whisper")));
    const WhisperSpecialTokens& s = fixture.specialTokens();
    EXPECT_EQ(s, (WhisperSpecialTokens{64, 66, 169, 170, 64, 168, 65, 171, 166, 165, 0}));
    EXPECT_EQ(fixture.allLanguageTokens().size(), 99);
    EXPECT_TRUE(fixture.allLanguageTokens().contains(70)); // ru

    // With neither vocabulary entries nor added tokens, the special tokens equal a
    // default-constructed set and no language is known.
    const LocalWhisperTokenizer bare(WhisperTokenizerFile::fromJson(R"({"model": {"vocab": {}}})"));
    EXPECT_EQ(bare.specialTokens(), WhisperSpecialTokens{});
    EXPECT_TRUE(bare.allLanguageTokens().isEmpty());
    EXPECT_THROW(WhisperTokenizerFile::fromJson("[1, 2]"), sorvel::ForeignError);
}

TEST(TokenizerTest, ConversionsGoThroughTheVocabulary) {
    const LocalWhisperTokenizer tokenizer = smallTokenizer();
    // " wonder" has no entry of its own, so it becomes " won" and "der", ids 4 and 5.
    EXPECT_EQ(tokenizer.encode(QStringLiteral("Hello world, wonder.")), (std::vector<int>{0, 1, 2, 4, 5, 3}));
    EXPECT_EQ(tokenizer.decode({0, 1, 50}), QStringLiteral("Hello world<|endoftext|>"));
    EXPECT_EQ(tokenizer.idOfText(QStringLiteral(" world")), 1);
    EXPECT_EQ(tokenizer.idOfText(QStringLiteral("<|ru|>")), 51);
    EXPECT_EQ(tokenizer.idOfText(QStringLiteral("nothing")), std::nullopt);
    // idOfText() takes plain text with a real space, while these two use the stored byte-level
    // form, where the space is "Ġ".
    EXPECT_EQ(tokenizer.convertIdToToken(1), QStringLiteral("Ġworld"));
    EXPECT_EQ(tokenizer.convertTokenToId(QStringLiteral("Ġwon")), 4);
    EXPECT_EQ(tokenizer.allLanguageTokens(), QSet<int>{51});
}

TEST(TokenizerTest, SplittingIntoWords) {
    // A word may span several ids, as in {9, 10} for " ба". An id that ends inside a character is
    // left out of both lists when nothing completes it: {0, 1, 9} gives two words and no trace of
    // 9.
    const std::vector<SplitCase> cases{
        {"empty", {}, {}, {}},
        {"english",
         {0, 1, 2, 4, 5, 3},
         {"Hello", " world", ",", " wonder", "."},
         {{0}, {1}, {2}, {4, 5}, {3}}},
        {"special token starts a word", {4, 50, 5}, {" won", "<|endoftext|>der"}, {{4}, {50, 5}}},
        {"without spaces", {6, 7, 8}, {"日", "本", "語"}, {{6}, {7}, {8}}},
        {"character cut between ids", {0, 9, 10}, {"Hello", " ба"}, {{0}, {9, 10}}},
        {"unfinished character at the end", {0, 1, 9}, {"Hello", " world"}, {{0}, {1}}},
    };
    const LocalWhisperTokenizer tokenizer = smallTokenizer();
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto split = tokenizer.splitToWordTokens(c.ids);
        EXPECT_EQ(split.words, c.words);
        EXPECT_EQ(split.wordTokens, c.wordTokens);
    }
}

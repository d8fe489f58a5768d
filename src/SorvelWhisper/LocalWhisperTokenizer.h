/*
 * Wraps a vocabulary file that the tokenizer owns: conversions pass straight through to it, while
 * the special and language ids are read from it in the constructor and stay fixed afterwards. Word
 * splitting combines its decoding with those ids.
 */
#pragma once

#include "WhisperTokenizerFile.h"

#include <QSet>
#include <QStringList>

namespace sorvel::whisper {

// The ids the recognizer treats specially. The defaults are also the constructor's fallbacks for
// tokens the vocabulary does not name.
struct WhisperSpecialTokens {
    int endToken = 50257;
    int englishToken = 50259;
    int noSpeechToken = 50362;
    int noTimestampsToken = 50363;
    // The border used when splitting: ids below it are text, ids from it upwards are special and
    // start a word of their own when splitting on spaces.
    int specialTokenBegin = 50257;
    int startOfPreviousToken = 50361;
    int startOfTranscriptToken = 50258;
    int timeTokenBegin = 50364;
    int transcribeToken = 50359;
    int translateToken = 50358;
    int whitespaceToken = 220;

    friend bool operator==(const WhisperSpecialTokens&, const WhisperSpecialTokens&) = default;
};

// The Whisper tokenizer as the recognizer uses it: plain conversions, the special ids, and the
// splitting of token runs into words for word timings.
class LocalWhisperTokenizer {
public:
    // Two parallel lists of equal length: wordTokens[i] holds the ids behind words[i], in their
    // original order. Words keep their leading space.
    struct WordTokens {
        QStringList words;
        std::vector<std::vector<int>> wordTokens;
    };

    explicit LocalWhisperTokenizer(WhisperTokenizerFile tokenizer);

    [[nodiscard]] std::vector<int> encode(const QString& text) const { return m_tokenizer.encode(text); }
    [[nodiscard]] QString decode(const std::vector<int>& ids) const { return m_tokenizer.decode(ids); }
    [[nodiscard]] std::optional<int> convertTokenToId(const QString& token) const {
        return m_tokenizer.tokenToId(token);
    }
    [[nodiscard]] std::optional<QString> convertIdToToken(int id) const { return m_tokenizer.idToToken(id); }
    [[nodiscard]] std::optional<int> idOfText(const QString& text) const {
        return m_tokenizer.idOfText(text);
    }

    [[nodiscard]] const WhisperSpecialTokens& specialTokens() const { return m_specialTokens; }
    [[nodiscard]] const QSet<int>& allLanguageTokens() const { return m_allLanguageTokens; }

    [[nodiscard]] WordTokens splitToWordTokens(const std::vector<int>& tokenIds) const;

    // The recognizer's supported language codes.
    static const QStringList& languageCodes();

private:
    // Gives the smallest runs of ids that decode to whole characters; splitTokensOnSpaces merges
    // these runs into words.
    [[nodiscard]] WordTokens splitTokensOnUnicode(const std::vector<int>& tokens) const;
    [[nodiscard]] WordTokens splitTokensOnSpaces(const std::vector<int>& tokens) const;

    WhisperTokenizerFile m_tokenizer;
    WhisperSpecialTokens m_specialTokens;
    QSet<int> m_allLanguageTokens;
};

} // namespace sorvel::whisper

#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>
#include <vector>

namespace sorvel::whisper {

// A byte-level BPE tokenizer read from a tokenizer.json: its vocabulary and added tokens.
class WhisperTokenizerFile {
public:
    // ForeignError (domain "tokenizer") when the folder holds no readable tokenizer.json.
    static WhisperTokenizerFile load(const QString& folder);
    static WhisperTokenizerFile fromJson(const QByteArray& document);

    // Greedy longest-vocabulary-match; Whisper's merges are not replayed.
    [[nodiscard]] std::vector<int> encode(const QString& text) const;
    // Invalid UTF-8 (a character cut between ids) becomes U+FFFD.
    [[nodiscard]] QString decode(const std::vector<int>& ids) const;
    // A token as the vocabulary writes it (byte-level form, or an added token's text).
    [[nodiscard]] std::optional<int> tokenToId(const QString& token) const;
    [[nodiscard]] std::optional<QString> idToToken(int id) const;
    // The id of a token given by its decoded text, as the engine reports tokens.
    [[nodiscard]] std::optional<int> idOfText(const QString& text) const;

    static QString byteLevel(const QByteArray& bytes);

private:
    QHash<QString, int> m_ids;
    QHash<int, QString> m_tokens;
    QHash<int, QByteArray> m_bytes;
    int m_longestToken = 1;
};

} // namespace sorvel::whisper

/*
 * Looks up the special and language ids in the vocabulary once, at construction, and groups token
 * runs into words. splitToWordTokens judges the script of the decoded text and picks one of two
 * splits by it. The split on spaces starts from the pieces of the Unicode split and joins them, so
 * a change to the Unicode split reaches both paths.
 */
#include "LocalWhisperTokenizer.h"

#include <QHash>

namespace sorvel::whisper {
namespace {

constexpr char16_t replacement = 0xFFFD;

// The Unicode script test standing in for a language recogniser: only whether the text is
// written without spaces between words matters here.
bool writtenWithoutSpaces(const QString& text) {
    QHash<QChar::Script, int> counts;
    int letters = 0;
    for (const QChar c : text) {
        if (!c.isLetter()) continue;
        ++letters;
        ++counts[c.script()];
    }
    const int unspaced = counts.value(QChar::Script_Han) + counts.value(QChar::Script_Hiragana) +
                         counts.value(QChar::Script_Katakana) + counts.value(QChar::Script_Thai) +
                         counts.value(QChar::Script_Lao) + counts.value(QChar::Script_Myanmar);
    // A strict majority of the letters decides: 3 of 5 gives 6 > 5 and counts as unspaced, 2 of 4
    // gives 4 > 4 and does not. Text without letters is treated as spaced.
    return letters > 0 && unspaced * 2 > letters;
}

// Empty or blank text passes too, since the loop finds nothing to reject.
bool onlyPunctuation(const QString& text) {
    for (const QChar c : text.trimmed())
        if (!c.isPunct()) return false;
    return true;
}

} // namespace

const QStringList& LocalWhisperTokenizer::languageCodes() {
    // The literals are joined before the split, so each but the last needs its closing space;
    // without it "ur" and "hr" would become one code.
    static const QStringList codes =
        QStringLiteral(
            "en zh de es ru ko fr ja pt tr pl ca nl ar sv it id hi fi vi he uk el ms cs ro da hu ta no th ur "
            "hr bg lt la "
            "mi ml cy sk te fa lv bn sr az sl kn et mk br eu is hy ne mn bs kk sq sw gl mr pa si km sn yo so "
            "af oc ka be "
            "tg sd gu am yi lo uz fo ht ps tk nn mt sa lb my bo tl mg as tt haw ln ha ba jw su yue")
            .split(QLatin1Char(' '));
    return codes;
}

LocalWhisperTokenizer::LocalWhisperTokenizer(WhisperTokenizerFile tokenizer)
    : m_tokenizer(std::move(tokenizer)) {
    // The fallbacks repeat the defaults of WhisperSpecialTokens, so change both together; they
    // apply when the vocabulary has no entry for the text.
    auto id = [this](const char* text, int fallback) {
        return m_tokenizer.tokenToId(QString::fromUtf8(text)).value_or(fallback);
    };
    WhisperSpecialTokens& s = m_specialTokens;
    s.endToken = id("<|endoftext|>", 50257);
    s.englishToken = id("<|en|>", 50259);
    s.noSpeechToken = id("<|nospeech|>", 50362);
    s.noTimestampsToken = id("<|notimestamps|>", 50363);
    s.specialTokenBegin = id("<|endoftext|>", 50257);
    s.startOfPreviousToken = id("<|startofprev|>", 50361);
    s.startOfTranscriptToken = id("<|startoftranscript|>", 50258);
    s.timeTokenBegin = id("<|0.00|>", 50364);
    s.transcribeToken = id("<|transcribe|>", 50359);
    s.translateToken = id("<|translate|>", 50358);
    // The vocabulary writes a lone space in its byte-level form.
    s.whitespaceToken =
        m_tokenizer.tokenToId(QStringLiteral(" "))
            .value_or(m_tokenizer.tokenToId(WhisperTokenizerFile::byteLevel(" ")).value_or(220));
    // A code whose token the vocabulary lacks is left out, so the set can be smaller than the code
    // list.
    for (const QString& code : languageCodes())
        if (auto token = m_tokenizer.tokenToId(QStringLiteral("<|") + code + QStringLiteral("|>")))
            m_allLanguageTokens.insert(*token);
}

LocalWhisperTokenizer::WordTokens
LocalWhisperTokenizer::splitToWordTokens(const std::vector<int>& tokenIds) const {
    // Only text ids take part in judging the script; the chosen split still receives the whole
    // run, special ids included.
    std::vector<int> text;
    for (const int id : tokenIds)
        if (id < m_specialTokens.specialTokenBegin) text.push_back(id);
    return writtenWithoutSpaces(decode(text)) ? splitTokensOnUnicode(tokenIds)
                                              : splitTokensOnSpaces(tokenIds);
}

LocalWhisperTokenizer::WordTokens
LocalWhisperTokenizer::splitTokensOnUnicode(const std::vector<int>& tokens) const {
    WordTokens result;
    if (tokens.empty()) return result;
    const QByteArray full = decode(tokens).toUtf8();
    const QByteArray mark = QString(QChar(replacement)).toUtf8();
    // A character's UTF-8 bytes can be spread over several ids, and decoding only some of them
    // yields the replacement character, so ids are gathered here until the character is whole. Ids
    // still waiting after the last one are not added to the result.
    std::vector<int> current;
    for (const int id : tokens) {
        current.push_back(id);
        const QString piece = decode(current);
        const qsizetype at = piece.toUtf8().indexOf(mark);
        // A replacement character the full text shows too cannot be completed by later ids.
        if (at < 0 || full.indexOf(mark, at) == at) {
            result.words.append(piece);
            result.wordTokens.push_back(std::move(current));
            // The move leaves the vector in an unspecified state, so it is emptied before the next
            // id goes in.
            current.clear();
        }
    }
    return result;
}

LocalWhisperTokenizer::WordTokens
LocalWhisperTokenizer::splitTokensOnSpaces(const std::vector<int>& tokens) const {
    const WordTokens pieces = splitTokensOnUnicode(tokens);
    WordTokens result;
    for (qsizetype i = 0; i < pieces.words.size(); ++i) {
        const QString& piece = pieces.words[i];
        const auto& ids = pieces.wordTokens[std::size_t(i)];
        const bool special = ids.front() >= m_specialTokens.specialTokenBegin;
        const bool spaced = !piece.isEmpty() && piece.front().isSpace();
        // A piece that meets none of these conditions continues the word before it: " hel", "lo",
        // ",", " you" become " hello", "," and " you". The test for an empty result comes into
        // play when the very first piece has no leading space, as there is no word to extend yet.
        if (special || spaced || onlyPunctuation(piece) || result.words.isEmpty()) {
            result.words.append(piece);
            result.wordTokens.push_back(ids);
        } else {
            result.words.last() += piece;
            result.wordTokens.back().insert(result.wordTokens.back().end(), ids.begin(), ids.end());
        }
    }
    return result;
}

} // namespace sorvel::whisper

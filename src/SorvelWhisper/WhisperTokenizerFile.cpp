#include "WhisperTokenizerFile.h"

#include "SorvelStorage/JsonCodec.h"
#include "SorvelStorage/SorvelError.h"

#include <QFile>
#include <array>
#include <nlohmann/json.hpp>

namespace sorvel::whisper {
namespace {

// GPT-2's printable stand-ins for the 256 byte values.
struct ByteTable {
    std::array<char16_t, 256> toUnicode{};
    QHash<char16_t, char> toByte;

    ByteTable() {
        int extra = 0;
        for (int b = 0; b < 256; ++b) {
            const bool printable =
                (b >= '!' && b <= '~') || (b >= 0xA1 && b <= 0xAC) || (b >= 0xAE && b <= 0xFF);
            toUnicode[std::size_t(b)] = char16_t(printable ? b : 256 + extra++);
            toByte.insert(toUnicode[std::size_t(b)], char(b));
        }
    }
};

const ByteTable& byteTable() {
    static const ByteTable table;
    return table;
}

ForeignError tokenizerError(int code, const QString& description) {
    return ForeignError(QStringLiteral("tokenizer"), code, description);
}

} // namespace

QString WhisperTokenizerFile::byteLevel(const QByteArray& bytes) {
    QString text;
    text.reserve(bytes.size());
    for (const char byte : bytes)
        text.append(QChar(byteTable().toUnicode[uint8_t(byte)]));
    return text;
}

WhisperTokenizerFile WhisperTokenizerFile::load(const QString& folder) {
    QFile file(folder + QStringLiteral("/tokenizer.json"));
    if (!file.open(QIODevice::ReadOnly))
        throw tokenizerError(1, QStringLiteral("Cannot read ") + file.fileName() + QLatin1Char('.'));
    return fromJson(file.readAll());
}

WhisperTokenizerFile WhisperTokenizerFile::fromJson(const QByteArray& document) {
    const auto parsed = sorvel::json::tryParse(document);
    if (!parsed) throw tokenizerError(2, QStringLiteral("tokenizer.json is not a tokenizer."));
    const nlohmann::json& json = *parsed;
    if (!json.is_object() || !json.contains("model") || !json["model"].is_object() ||
        !json["model"].contains("vocab") || !json["model"]["vocab"].is_object())
        throw tokenizerError(2, QStringLiteral("tokenizer.json is not a tokenizer."));
    WhisperTokenizerFile tokenizer;
    auto add = [&tokenizer](const QString& token, int id, QByteArray bytes) {
        tokenizer.m_ids.insert(token, id);
        tokenizer.m_tokens.insert(id, token);
        tokenizer.m_bytes.insert(id, std::move(bytes));
        tokenizer.m_longestToken = std::max<int>(tokenizer.m_longestToken, int(token.size()));
    };
    for (const auto& [key, value] : json["model"]["vocab"].items()) {
        if (!value.is_number_integer()) continue;
        const QString token = QString::fromStdString(key);
        QByteArray bytes;
        for (const QChar c : token)
            bytes.append(byteTable().toByte.value(c.unicode(), '?'));
        add(token, value.get<int>(), bytes);
    }
    if (json.contains("added_tokens") && json["added_tokens"].is_array())
        for (const auto& entry : json["added_tokens"])
            if (entry.is_object() && entry.contains("id") && entry["id"].is_number_integer() &&
                entry.contains("content") && entry["content"].is_string()) {
                const std::string content = entry["content"].get<std::string>();
                add(QString::fromStdString(content), entry["id"].get<int>(),
                    QByteArray::fromStdString(content));
            }
    return tokenizer;
}

std::vector<int> WhisperTokenizerFile::encode(const QString& text) const {
    const QString level = byteLevel(text.toUtf8());
    std::vector<int> ids;
    qsizetype position = 0;
    while (position < level.size()) {
        qsizetype length = std::min<qsizetype>(m_longestToken, level.size() - position);
        for (; length > 0; --length)
            if (const auto it = m_ids.constFind(level.mid(position, length)); it != m_ids.constEnd()) {
                ids.push_back(*it);
                break;
            }
        position += std::max<qsizetype>(length, 1); // a byte the vocabulary lacks is left out
    }
    return ids;
}

QString WhisperTokenizerFile::decode(const std::vector<int>& ids) const {
    QByteArray bytes;
    for (const int id : ids)
        bytes.append(m_bytes.value(id));
    return QString::fromUtf8(bytes);
}

std::optional<int> WhisperTokenizerFile::tokenToId(const QString& token) const {
    const auto it = m_ids.constFind(token);
    return it == m_ids.constEnd() ? std::nullopt : std::optional<int>(*it);
}

std::optional<QString> WhisperTokenizerFile::idToToken(int id) const {
    const auto it = m_tokens.constFind(id);
    return it == m_tokens.constEnd() ? std::nullopt : std::optional<QString>(*it);
}

std::optional<int> WhisperTokenizerFile::idOfText(const QString& text) const {
    if (auto id = tokenToId(byteLevel(text.toUtf8()))) return id;
    return tokenToId(text);
}

} // namespace sorvel::whisper

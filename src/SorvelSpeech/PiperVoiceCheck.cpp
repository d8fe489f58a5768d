/*
 * Decides whether a Piper voice can be handed to the engine, returning the first problem found or
 * nullopt. PiperVoiceCheck::check runs the steps from cheap to deep: the files exist, the model
 * metadata is right, the symbol table parses, the espeak-ng data fits. The steps share one value:
 * the espeak-ng voice name, which checkMetadata reads from the model and checkData then looks up
 * on disk. Each helper returns a Refusal, so an empty optional means "go on".
 */
#include "PiperVoiceCheck.h"

#include "SorvelWhisper/OnnxMetadata.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTextStream>

namespace sorvel::speech {
namespace {

using EngineKind = SpeechEngineError::Kind;
using Refusal = std::optional<SpeechEngineError>;

SpeechEngineError invalid(const QString& text) {
    return {EngineKind::invalidConfiguration, text};
}

// A directory at this path counts as missing too, since isFile() is false for it.
Refusal missing(const QString& path) {
    if (QFileInfo(path).isFile()) return std::nullopt;
    return SpeechEngineError(EngineKind::modelNotFound, QStringLiteral("Нет файла голоса: %1.").arg(path));
}

// The engine reads these with atoi and exits when one is absent.
Refusal checkMetadata(const QString& path, QString& voice) {
    const auto metadata = whisper::OnnxMetadata::read(path);
    if (!metadata) return invalid(QStringLiteral("Файл %1 — не модель ONNX.").arg(path));
    // Keeps an absent key (nullopt) apart from a key with an empty value.
    const auto value = [&](const char* key) -> std::optional<QString> {
        const auto it = metadata->find(QLatin1String(key));
        if (it == metadata->end()) return std::nullopt;
        return it->second;
    };
    // Absent, non-numeric and out-of-range values share one refusal: without text, ok stays false.
    // With limits 8000 to 48000, "22050" passes, while "22050.0" fails in toInt and "4000" fails
    // the range.
    const auto integer = [&](const char* key, int least, int most) -> Refusal {
        const auto text = value(key);
        bool ok = false;
        const int number = text ? text->toInt(&ok) : 0;
        if (!ok || number < least || number > most)
            return invalid(QStringLiteral("В голосе негодное значение ключа «%1».").arg(QLatin1String(key)));
        return std::nullopt;
    };
    if (auto refused = integer("sample_rate", 8000, 48000)) return refused;
    if (auto refused = integer("n_speakers", 0, 100000)) return refused;
    // Both keys must be proven present before the next check dereferences value("comment").
    for (const char* key : {"language", "comment"})
        if (!value(key) || value(key)->isEmpty())
            return invalid(QStringLiteral("В голосе нет ключа «%1».").arg(QLatin1String(key)));
    if (!value("comment")->contains(QLatin1String("piper")))
        return invalid(QStringLiteral("Голос сделан не для Piper: «%1».").arg(*value("comment")));
    // The out parameter is filled last, so a caller may use it only when nullopt comes back.
    voice = value("voice").value_or(QString());
    if (voice.isEmpty()) return invalid(QStringLiteral("В голосе нет ключа «voice»."));
    return std::nullopt;
}

// As the engine reads the table: a symbol of one character and its id, or an id alone for the
// blank; anything else ends the process there.
Refusal checkTokens(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return invalid(QStringLiteral("Файл %1 не читается.").arg(path));
    const QByteArray bytes = file.readAll();
    const QString text = QString::fromUtf8(bytes);
    // Decoding replaces malformed bytes with U+FFFD, so encoding again gives different bytes
    // exactly when something was lost on the way.
    if (text.toUtf8() != bytes) return invalid(QStringLiteral("В таблице знаков голоса не UTF-8."));
    QSet<uint> symbols;
    QStringList lines = text.split(QLatin1Char('\n'));
    // A final newline leaves one empty element after split, which is no table line. Only that one
    // is dropped: a blank line elsewhere has no fields, leaves ok false and is refused.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    int number = 0;
    for (QString line : lines) {
        ++number;
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        const QStringList fields = line.split(QRegularExpression(QStringLiteral("[ \\t]+")), Qt::SkipEmptyParts);
        bool ok = false;
        QString symbol;
        // Splitting swallows the blank when it is itself the symbol: "  3" yields the single field
        // "3", which is therefore taken as the id of a space. "a 14" yields both symbol and id.
        if (fields.size() == 1) {
            symbol = QStringLiteral(" ");
            fields[0].toInt(&ok);
        } else if (fields.size() == 2) {
            symbol = fields[0];
            fields[1].toInt(&ok);
        }
        // Counted in code points rather than UTF-16 units, so a character stored as a surrogate
        // pair is one symbol, while a letter followed by a combining mark is two and is refused.
        const QList<uint> codePoints = symbol.toUcs4();
        // This name is six characters long, so it has to be skipped before the single-character
        // test.
        if (symbol == QLatin1String("<BLNK>")) continue;
        if (!ok || codePoints.size() != 1)
            return invalid(QStringLiteral("Строка %1 таблицы знаков голоса не читается.").arg(number));
        if (symbols.contains(codePoints[0]))
            return invalid(QStringLiteral("Знак «%1» в таблице голоса дважды.").arg(symbol));
        symbols.insert(codePoints[0]);
    }
    for (const char16_t mark : {u'_', u'^', u'$'})
        if (!symbols.contains(mark))
            return invalid(QStringLiteral("В таблице знаков голоса нет «%1».").arg(QChar(mark)));
    return std::nullopt;
}

// espeak-ng finds a voice by its file name below lang/ or voices/, and the voice names its
// dictionary ("language ru" → ru_dict) unless it says "dictionary".
Refusal checkData(const QString& data, const QString& voice) {
    for (const char* name : {"phontab", "phonindex", "phondata", "intonations"})
        if (auto refused = missing(QDir(data).filePath(QLatin1String(name)))) return refused;
    QFile phondata(QDir(data).filePath(QStringLiteral("phondata")));
    if (!phondata.open(QIODevice::ReadOnly)) return invalid(QStringLiteral("Данные espeak-ng не читаются."));
    const QByteArray head = phondata.read(8);
    // Assembles a little-endian number whatever the host order: bytes 01 48 01 00 give 0x014801.
    // The quint8 cast keeps bytes from 0x80 up from being sign-extended into the higher bits.
    const auto little = [&](int at) {
        quint32 v = 0;
        for (int i = 0; i < 4; ++i) v |= quint32(quint8(head[at + i])) << (8 * i);
        return v;
    };
    // The size test comes first because little() indexes up to byte 7 of head.
    if (head.size() != 8 || little(0) != PiperVoiceCheck::espeakDataVersion ||
        little(4) != PiperVoiceCheck::espeakDataRate)
        return invalid(QStringLiteral("Данные espeak-ng не той версии."));
    // The name must be a bare file name: it is compared with fileName() below, and its first part
    // can become part of the dictionary path.
    if (voice.contains(QLatin1Char('/')) || voice.contains(QLatin1String("..")))
        return invalid(QStringLiteral("Негодное имя голоса espeak-ng: «%1».").arg(voice));
    std::optional<QString> voiceFile;
    // The first match wins, with voices searched before lang; once voiceFile is set, the inner
    // loop does not run for the next folder.
    for (const char* folder : {"voices", "lang"}) {
        QDirIterator it(QDir(data).filePath(QLatin1String(folder)), QDir::Files, QDirIterator::Subdirectories);
        // next() has to move the iterator before fileName() describes the entry, hence the comma
        // expression.
        while (!voiceFile && it.hasNext())
            if (it.next(), it.fileName() == voice) voiceFile = it.filePath();
    }
    if (!voiceFile) return invalid(QStringLiteral("В данных espeak-ng нет голоса «%1».").arg(voice));
    QFile file(*voiceFile);
    // Fallback when the voice file names nothing: "en-us" gives "en", and so the file en_dict.
    QString dictionary = voice.section(QLatin1Char('-'), 0, 0);
    if (file.open(QIODevice::ReadOnly)) {
        bool languageSeen = false;
        for (const QByteArray& raw : file.readAll().split('\n')) {
            const QStringList words = QString::fromUtf8(raw).simplified().split(QLatin1Char(' '));
            if (words.size() < 2) continue;
            // Only the first language line counts, cut at the hyphen: "language en-gb" gives "en",
            // and a second language line changes nothing. A dictionary line further down replaces
            // that value uncut.
            if (words[0] == QLatin1String("language") && !languageSeen) {
                dictionary = words[1].section(QLatin1Char('-'), 0, 0);
                languageSeen = true;
            }
            if (words[0] == QLatin1String("dictionary")) dictionary = words[1];
        }
    }
    return missing(QDir(data).filePath(dictionary + QStringLiteral("_dict")));
}

} // namespace

std::optional<SpeechEngineError> PiperVoiceCheck::check(const PiperVoiceConfig& config) {
    for (const QString& path : {config.model, config.tokens})
        if (auto refused = missing(path)) return refused;
    if (!QFileInfo(config.dataDirectory).isDir())
        return SpeechEngineError(EngineKind::modelNotFound,
                                 QStringLiteral("Нет папки данных espeak-ng: %1.").arg(config.dataDirectory));
    // Filled by checkMetadata and needed by checkData, so the metadata step cannot move behind the
    // data step.
    QString voice;
    if (auto refused = checkMetadata(config.model, voice)) return refused;
    if (auto refused = checkTokens(config.tokens)) return refused;
    return checkData(config.dataDirectory, voice);
}

} // namespace sorvel::speech

#include "WhisperTranscriptSanitizer.h"

#include <QRegularExpression>
#include <QStringList>

namespace sorvel::whisper {
namespace {

const QRegularExpression& pattern(const char* text) {
    // Called with a handful of literals; each compiles once.
    static thread_local QHash<const char*, QRegularExpression> cache;
    auto it = cache.find(text);
    if (it == cache.end())
        it = cache.insert(text, QRegularExpression(QString::fromUtf8(text),
                                                   QRegularExpression::UseUnicodePropertiesOption));
    return *it;
}

// Trims white space and line breaks as ICU/Foundation do (Unicode White_Space).
QString trimmed(const QString& text) {
    static const QRegularExpression edges(QStringLiteral("^\\s+|\\s+$"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    QString copy = text;
    return copy.remove(edges);
}

} // namespace

QString WhisperTranscriptSanitizer::sanitize(const QString& input) {
    QString text = input;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(pattern("<\\|[^>\\n\\r]*\\|>"), QStringLiteral(" "));

    QStringList paragraphs;
    QStringList current;
    for (QString line : text.split(QLatin1Char('\n'))) {
        line.remove(pattern("^\\s*>\\s*"));
        line.replace(pattern("[ \\t\\f\\v]+"), QStringLiteral(" "));
        line = trimmed(line);
        if (!line.isEmpty()) {
            current << line;
        } else if (!current.isEmpty()) {
            paragraphs << current.join(QLatin1Char(' '));
            current.clear();
        }
    }
    if (!current.isEmpty()) paragraphs << current.join(QLatin1Char(' '));

    QString joined = paragraphs.join(QStringLiteral("\n\n"));
    joined.replace(pattern("\\s+([,.;:!?])"), QStringLiteral("\\1"));
    return trimmed(joined);
}

bool WhisperTranscriptSanitizer::endsSentence(const QString& text) {
    const QString word = text.trimmed();
    return word.endsWith(QLatin1Char('.')) || word.endsWith(QLatin1Char('?')) || word.endsWith(QLatin1Char('!')) ||
           word.endsWith(QChar(0x2026));
}

} // namespace sorvel::whisper

/*
 * Words a record's memory status for its row and for screen readers, and compares two transcripts
 * by their words.
 */
#include "MemoryRowStatus.h"

#include "Library/Plural.h"

#include <QRegularExpression>

namespace sorvel::proto {
namespace {

// With Unicode properties on, \s also matches spaces such as U+00A0, and leading or trailing
// blanks add no empty words.
QStringList words(const QString& text) {
    static const QRegularExpression blank(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    return text.split(blank, Qt::SkipEmptyParts);
}

} // namespace

QString MemoryRowStatus::factCount(qint64 count) {
    return QString::number(count) + QLatin1Char(' ') +
           plural(count, QStringLiteral("факт"), QStringLiteral("факта"), QStringLiteral("фактов"));
}

QString MemoryRowStatus::text() const {
    if (!facts || *facts < 0) return QStringLiteral("В памяти");
    return factCount(*facts);
}

QString MemoryRowStatus::accessibilityLabel() const {
    if (!facts || *facts < 0) return QStringLiteral("В памяти. Число фактов пока недоступно");
    return QStringLiteral("В памяти: ") + text();
}

// Case and punctuation still count, and two texts of nothing but white space do not match.
bool MemoryRowStatus::sameTranscript(const QString& a, const QString& b) {
    const QStringList first = words(a);
    return !first.isEmpty() && first == words(b);
}

} // namespace sorvel::proto

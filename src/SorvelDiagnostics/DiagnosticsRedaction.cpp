/*
 * Makes a text fit for diagnostics by replacing parts of it instead of refusing the whole. redact
 * masks secrets, then local paths, turns line breaks and tabs into spaces, trims, and cuts to the
 * limit; metadataValue adds the rule that nothing left means no value. Cutting comes last because
 * a shortened secret might no longer match: the prefix pattern needs eight more characters after
 * the prefix.
 */
#include "DiagnosticsRedaction.h"

#include "DiagnosticsPrivacy.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <vector>

namespace sorvel::diagnostics::DiagnosticsRedaction {
namespace {

// Applied in this order, each to the result of the one before. The first runs across spaces up to
// a comma, semicolon or quote, so "Cookie: a=1 b=2" is replaced whole.
const std::vector<QRegularExpression>& secretPatterns() {
    static const std::vector<QRegularExpression> patterns = [] {
        const QString sources[] = {
            QStringLiteral(
                R"re((?i)(authorization|proxy-authorization|cookie|set-cookie)\s*[:=]\s*[^,;"']*)re"),
            QStringLiteral(R"re((?i)bearer\s+[^\s,;"']+)re"),
            QStringLiteral(
                R"re((?i)"?(api[_-]?key|apikey|access[_-]?token|refresh[_-]?token|id[_-]?token|)re"
                R"re(password|passwd|secret|client[_-]?secret|verification[_-]?handle)"?\s*[:=]\s*"?)re"
                R"re([^\s,;}"']+"?)re"),
            QRegularExpression::escape(QLatin1StringView(DiagnosticsPrivacy::aiSecretKeyPrefix)) +
                QStringLiteral("[A-Za-z0-9_-]{8,}"),
            QStringLiteral(R"re(eyJ[A-Za-z0-9_-]{10,}\.[A-Za-z0-9_-]+\.[A-Za-z0-9_-]+)re"),
            QStringLiteral(R"re(-----BEGIN[\s\S]*?-----END[^-]*-----)re"),
        };
        std::vector<QRegularExpression> compiled;
        for (const QString& source : sources) {
            QRegularExpression re(source, QRegularExpression::UseUnicodePropertiesOption);
            re.optimize();
            compiled.push_back(std::move(re));
        }
        return compiled;
    }();
    return patterns;
}

// Server routes stay readable, since firstLocalPathRange skips them. The mask must not match as a
// path itself, or the loop would find it again without end.
void maskLocalPaths(QString& text) {
    const QString mask = QString::fromUtf16(localPathMask);
    // Text before a replaced path holds no further path, so the search resumes where it stood.
    qsizetype from = 0;
    while (const auto range = DiagnosticsPrivacy::firstLocalPathRange(text, from)) {
        text.replace(range->start, range->length, mask);
        from = range->start;
    }
}

} // namespace

// The limit counts grapheme clusters, so a letter with a combining accent is not split. The marker
// comes on top of the limit, and a negative limit counts as 0.
QString truncated(const QString& text, int limit) {
    limit = std::max(limit, 0);
    // A cluster holds at least one UTF-16 unit, so a short text needs no counting.
    if (text.size() <= limit) return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype cut = 0;
    for (int count = 0; count < limit; ++count) {
        cut = finder.toNextBoundary();
        if (cut < 0) return text;
    }
    // No further boundary means the text has exactly limit clusters and stays whole. With a limit
    // of 3, "abcd" still has one at 4 and becomes "abc" and the marker.
    if (finder.toNextBoundary() < 0) return text;
    return text.left(cut) + QString::fromUtf16(cutMarker);
}

QString redact(const QString& text, int limit) {
    QString result = text;
    const QString secret = QString::fromUtf16(secretMask);
    for (const QRegularExpression& pattern : secretPatterns())
        result.replace(pattern, secret);
    maskLocalPaths(result);
    for (QChar& c : result) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t')) c = QLatin1Char(' ');
    }
    return truncated(result.trimmed(), limit);
}

std::optional<QString> metadataValue(const std::optional<QString>& text, int limit) {
    if (!text) return std::nullopt;
    QString redacted = redact(*text, limit);
    // A text of white space alone is trimmed to nothing and ends here.
    if (redacted.isEmpty()) return std::nullopt;
    return redacted;
}

} // namespace sorvel::diagnostics::DiagnosticsRedaction

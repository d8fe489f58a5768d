/*
 * Collects frontmatter fields and body sections and renders them as one Markdown note. The add
 * methods drop blank input and store text that is already formatted, so render only joins it, in
 * the order of the calls; addTitle therefore has to come before the sections it heads. The
 * VaultTimestamp functions convert between dates and ISO text for callers.
 */
#include "VaultMarkdownDocument.h"

#include "SorvelStorage/JsonCodec.h"

#include <QRegularExpression>

namespace sorvel::vault {
namespace {

// Unicode digits, as the platform's expressions read \d.
const QRegularExpression& datePattern() {
    // Checks the shape alone: "2024-05-01" and "2024-05-01T10:00:00+03:00" match, and so does
    // "2024-99-99". A space in place of the "T" does not.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(
            QStringLiteral("\\d{4}-\\d{2}-\\d{2}(T\\d{2}:\\d{2}:\\d{2}(\\.\\d+)?(Z|[+-]\\d{2}:?\\d{2})?)?")),
        QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

// YAML's indicators that change what a plain scalar means when it starts with one.
constexpr QStringView quotingStarts = u"-[{*&!?%@`\"'";

QString escaped(QString text) {
    // Backslashes go first. Done after the quotes, this step would double the backslash that
    // escapes each quote and so end the string early.
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

QString quoted(const QString& text) {
    return QLatin1Char('"') + escaped(text) + QLatin1Char('"');
}

QStringList nonBlank(const QStringList& items) {
    QStringList kept;
    for (const QString& item : items) {
        const QString trimmed = item.trimmed();
        if (!trimmed.isEmpty()) kept.append(trimmed);
    }
    return kept;
}

} // namespace

QString VaultMarkdownDocument::yamlScalar(const QString& value) {
    // Must come before the test for colons, or a timestamp would be quoted.
    if (datePattern().match(value).hasMatch()) return value;
    // "Plan: May" is quoted because of the colon and "-5" because of its first character, while "a
    // - b" stays plain. front() needs the guard against an empty value.
    const bool special = value.contains(QLatin1Char(':')) || value.contains(QLatin1Char('#')) ||
                         value.contains(QLatin1Char('\n')) ||
                         (!value.isEmpty() && quotingStarts.contains(value.front()));
    return special ? quoted(value) : value;
}

void VaultMarkdownDocument::addField(const QString& key, const std::optional<QString>& value) {
    if (!value) return;
    const QString trimmed = value->trimmed();
    if (trimmed.isEmpty()) return;
    m_frontmatter.append({key, yamlScalar(trimmed)});
}

void VaultMarkdownDocument::addField(const QString& key, std::optional<qint64> value) {
    if (!value) return;
    // Zero is a value and is written; only an absent number drops the field.
    m_frontmatter.append({key, QString::number(*value)});
}

void VaultMarkdownDocument::addField(const QString& key, const QStringList& list) {
    QStringList items = nonBlank(list);
    if (items.isEmpty()) return;
    for (QString& item : items)
        item = quoted(item);
    m_frontmatter.append({key, QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']')});
}

void VaultMarkdownDocument::addTitle(const QString& title) {
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty()) return;
    // The missing heading tells render to print the body as it stands, without a "## " line.
    m_sections.append({std::nullopt, QStringLiteral("# ") + trimmed});
}

void VaultMarkdownDocument::addSection(const QString& heading, const std::optional<QString>& body) {
    if (!body) return;
    const QString trimmed = body->trimmed();
    if (trimmed.isEmpty()) return;
    m_sections.append({heading, trimmed});
}

void VaultMarkdownDocument::addSection(const QString& heading, const QStringList& bullets) {
    QStringList lines = nonBlank(bullets);
    if (lines.isEmpty()) return;
    for (QString& line : lines)
        line.prepend(QStringLiteral("- "));
    // The explicit optional selects the overload for text, which stores the section.
    addSection(heading, std::optional(lines.join(QLatin1Char('\n'))));
}

void VaultMarkdownDocument::addSection(const QString& heading, const QList<ChecklistItem>& checklist) {
    QStringList lines;
    for (const ChecklistItem& item : checklist) {
        const QString text = item.text.trimmed();
        if (text.isEmpty()) continue;
        lines.append((item.isDone ? QStringLiteral("- [x] ") : QStringLiteral("- [ ] ")) + text);
    }
    if (lines.isEmpty()) return;
    addSection(heading, std::optional(lines.join(QLatin1Char('\n'))));
}

// Blocks are parted by one blank line and the note ends in one newline. A field "a: 1" and the
// title "T" give "---", "a: 1", "---", a blank line and "# T". With nothing added the result is a
// lone newline.
QString VaultMarkdownDocument::render() const {
    QStringList blocks;
    if (!m_frontmatter.isEmpty()) {
        QStringList lines;
        for (const Field& field : m_frontmatter)
            lines.append(field.key + QStringLiteral(": ") + field.value);
        blocks.append(QStringLiteral("---\n") + lines.join(QLatin1Char('\n')) + QStringLiteral("\n---"));
    }
    for (const Section& section : m_sections)
        blocks.append(section.heading ? QStringLiteral("## ") + *section.heading + QLatin1Char('\n') + section.body
                                      : section.body);
    return blocks.join(QStringLiteral("\n\n")) + QLatin1Char('\n');
}

namespace VaultTimestamp {

QString iso8601(const QDateTime& date) {
    return json::isoDate(date);
}

std::optional<QDateTime> date(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    return json::parseIsoDate(trimmed);
}

// Text that parses as a date is rewritten in the form iso8601 gives; other text is kept, trimmed,
// where date would give nothing.
std::optional<QString> normalized(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    if (const auto parsed = json::parseIsoDate(trimmed)) return iso8601(*parsed);
    return trimmed;
}

} // namespace VaultTimestamp
} // namespace sorvel::vault

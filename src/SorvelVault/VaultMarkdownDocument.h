#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace sorvel::vault {

// A generated note: front-matter lines and blocks in the order they were added, rendered to one
// Markdown text with a fixed layout, the same calls giving the same bytes. Nothing is replaced or
// removed; input that carries nothing (absent, blank, a list without a non-blank item) adds
// nothing. Lines end with a single line feed.
class VaultMarkdownDocument {
public:
    struct Field {
        QString key;
        // As written: quoted or bracketed where the scalar rule says so.
        QString value;

        friend bool operator==(const Field&, const Field&) = default;
    };
    struct Section {
        // Absent only for the title block.
        std::optional<QString> heading;
        QString body;

        friend bool operator==(const Section&, const Section&) = default;
    };
    struct ChecklistItem {
        QString text;
        bool isDone = false;
    };

    void addField(const QString& key, const std::optional<QString>& value);
    void addField(const QString& key, std::optional<qint64> value);
    // Every item quoted: ["a", "b c"].
    void addField(const QString& key, const QStringList& list);
    void addTitle(const QString& title);
    void addSection(const QString& heading, const std::optional<QString>& body);
    void addSection(const QString& heading, const QStringList& bullets);
    void addSection(const QString& heading, const QList<ChecklistItem>& checklist);

    [[nodiscard]] const QList<Field>& frontmatter() const { return m_frontmatter; }
    [[nodiscard]] const QList<Section>& sections() const { return m_sections; }
    [[nodiscard]] QString render() const;

    // A text value as the front matter writes it: bare, or in double quotes when it holds a
    // colon, a number sign or a line feed, or starts with one of YAML's indicator characters;
    // dates and date-times stay bare.
    static QString yamlScalar(const QString& value);

    // Documents are equal when they render the same text.
    friend bool operator==(const VaultMarkdownDocument& a, const VaultMarkdownDocument& b) {
        return a.render() == b.render();
    }

private:
    QList<Field> m_frontmatter;
    QList<Section> m_sections;
};

// ISO 8601 timestamps as front-matter values: UTC, whole seconds, "Z". Safe on any thread.
namespace VaultTimestamp {

// 2024-05-01T06:30:00Z; a fraction of a second is cut off.
QString iso8601(const QDateTime& date);
// The time of an ISO 8601 date-time with "Z" or a numeric offset, with or without a fraction;
// nothing for an absent, blank or other text.
std::optional<QDateTime> date(const std::optional<QString>& text);
// iso8601 of a text date() reads; another text comes back trimmed; a blank one is absent.
std::optional<QString> normalized(const std::optional<QString>& text);

} // namespace VaultTimestamp
} // namespace sorvel::vault

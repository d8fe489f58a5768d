// The generated note's Markdown, byte for byte, and the front matter's timestamps.

#include "SorvelVault/VaultMarkdownDocument.h"

#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

using sorvel::vault::VaultMarkdownDocument;
namespace VaultTimestamp = sorvel::vault::VaultTimestamp;

// Returns the value as the front matter holds it after addField, without the key or the
// delimiters. Quoting is therefore seen to happen when the field is added, not when the document
// is rendered. A field that was dropped gives an empty string.
QString fieldLine(const QString& value) {
    VaultMarkdownDocument document;
    document.addField(QStringLiteral("k"), std::optional<QString>(value));
    return document.frontmatter().isEmpty() ? QString() : document.frontmatter().constFirst().value;
}

TEST(VaultMarkdownDocumentTest, ScalarsAreQuotedOnlyWhereYamlWouldReadThemOtherwise) {
    // Numbers and booleans stay bare, so YAML reads them as such. A colon normally forces quotes,
    // as in "12:30", but a full timestamp with a capital T is let through bare; a space or a
    // lowercase "t" in its place falls outside that pattern. The need for quotes is judged before
    // line breaks are replaced: the two words split by a newline end up quoted, although the same
    // kind of text with a plain space is not.
    const struct {
        const char* value;
        const char* written;
    } cases[] = {
        {"Планёрка", "Планёрка"},
        {"два слова", "два слова"},
        {"42", "42"},
        {"true", "true"},
        {"12:30", "\"12:30\""},
        {"2024-05-01", "2024-05-01"},
        {"2024-05-01T10:00:00Z", "2024-05-01T10:00:00Z"},
        {"2024-05-01T09:30:00.250+03:00", "2024-05-01T09:30:00.250+03:00"},
        {"2024-05-01T09:30:00+0300", "2024-05-01T09:30:00+0300"},
        {"2024-05-01 10:00", "\"2024-05-01 10:00\""},
        {"2024-05-01t10:00:00z", "\"2024-05-01t10:00:00z\""},
        // Arabic-Indic digits are digits to the date pattern.
        {"٢٠٢٤-٠٥-٠١", "٢٠٢٤-٠٥-٠١"},
        {"-5", "\"-5\""},
        {"#тег", "\"#тег\""},
        {"a # b", "\"a # b\""},
        {"'цитата'", "\"'цитата'\""},
        {"@имя", "\"@имя\""},
        {"`код`", "\"`код`\""},
        {"Итог: a\\b \"c\"", "\"Итог: a\\\\b \\\"c\\\"\""},
        {"строка\nещё", "\"строка ещё\""},
        {"  поля  ", "поля"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(fieldLine(QString::fromUtf8(c.value)), QString::fromUtf8(c.written));
    }
}

TEST(VaultMarkdownDocumentTest, RendersItsFixedLayout) {
    VaultMarkdownDocument empty;
    // With no front matter and no sections the text is still one newline, not an empty string.
    EXPECT_EQ(empty.render(), "\n");

    VaultMarkdownDocument only;
    only.addField("k", std::optional<QString>("v"));
    EXPECT_EQ(only.render(), "---\nk: v\n---\n");

    VaultMarkdownDocument note;
    note.addField("date", std::optional<QString>("2024-05-01"));
    // Blank and absent values leave no line at all, so the output has neither this key nor the
    // next one.
    note.addField("blank", std::optional<QString>("   "));
    note.addField("none", std::optional<QString>());
    // An integer is written bare even when negative, while the string "-5" is quoted.
    note.addField("duration", std::optional<qint64>(-5));
    note.addField("nothing", std::optional<qint64>());
    // List items are trimmed, blank ones are dropped and the rest are quoted even when plain,
    // unlike single values. A list with nothing left, like the one below, drops its whole field.
    note.addField("tags", QStringList{" a ", "", "b c", "\t", "q\"x"});
    note.addField("empty", QStringList{" ", ""});
    // A repeated key is appended, not merged: both dates appear, in the order they were added.
    note.addField("date", std::optional<QString>("2024-05-02"));
    note.addTitle("  Plan  ");
    // A title that is blank after trimming is ignored, so the earlier one stays alone.
    note.addTitle(" \n ");
    // Blank lines around the body are removed, because the layout puts its own single blank line
    // between sections.
    note.addSection("Итоги", std::optional<QString>("\n\nГотово\n\n"));
    note.addSection("Пусто", std::optional<QString>("  "));
    // A section is dropped for an empty body, not for an empty heading, so this one renders as "##
    // " with its trailing space.
    note.addSection("", std::optional<QString>("без заголовка"));
    // A line break inside an item is kept, so its second half starts a line of its own with no
    // bullet or indent.
    note.addSection("Главное", QStringList{"первое", " ", "второе\nстрока"});
    // The blank entry disappears even though it is ticked; the mark alone does not make an item.
    note.addSection("Задачи", QList<VaultMarkdownDocument::ChecklistItem>{
                                  {"сделано", true}, {"  ", true}, {" открыто ", false}});
    note.addSection("Никаких", QList<VaultMarkdownDocument::ChecklistItem>{{" ", false}});
    EXPECT_EQ(note.render(), QStringLiteral("---\n"
                                            "date: 2024-05-01\n"
                                            "duration: -5\n"
                                            "tags: [\"a\", \"b c\", \"q\\\"x\"]\n"
                                            "date: 2024-05-02\n"
                                            "---\n"
                                            "\n"
                                            "# Plan\n"
                                            "\n"
                                            "## Итоги\n"
                                            "Готово\n"
                                            "\n"
                                            "## \n"
                                            "без заголовка\n"
                                            "\n"
                                            "## Главное\n"
                                            "- первое\n"
                                            "- второе\n"
                                            "строка\n"
                                            "\n"
                                            "## Задачи\n"
                                            "- [x] сделано\n"
                                            "- [ ] открыто\n"));
    // The title counts as a section: it, three headings with text and the one with an empty
    // heading make five. The sections with blank bodies were never stored.
    EXPECT_EQ(note.sections().size(), 5);

    // The same text built another way is the same document.
    VaultMarkdownDocument two;
    two.addSection("A", std::optional<QString>("x"));
    two.addSection("B", std::optional<QString>("y"));
    VaultMarkdownDocument one;
    // The body holds the very text that a second section would render, so the stored lists differ
    // while the rendered notes match.
    one.addSection("A", std::optional<QString>("x\n\n## B\ny"));
    EXPECT_NE(two.sections(), one.sections());
    EXPECT_EQ(two, one) << "equal by their text";
    VaultMarkdownDocument other;
    other.addSection("A", std::optional<QString>("x"));
    EXPECT_NE(two, other);
}

TEST(VaultTimestampTest, WritesUtcWholeSecondsAndReadsZonesAndFractions) {
    // Half past nine at three hours ahead of UTC is 06:30. With 999 milliseconds, rounding would
    // give 06:30:01, so the result shows that the fraction is truncated.
    const QDateTime moscow(QDate(2024, 5, 1), QTime(9, 30, 0, 999), QTimeZone(3 * 3600));
    EXPECT_EQ(VaultTimestamp::iso8601(moscow), "2024-05-01T06:30:00Z") << "the fraction is cut off";

    EXPECT_EQ(VaultTimestamp::normalized(QStringLiteral(" 2024-05-01T09:30:00.250+03:00 ")),
              QStringLiteral("2024-05-01T06:30:00Z"));
    EXPECT_EQ(VaultTimestamp::normalized(QStringLiteral("2024-05-01T06:30:00Z")),
              QStringLiteral("2024-05-01T06:30:00Z"));
    // Text that is not a timestamp is kept, only trimmed, so a free-form date survives; only blank
    // or absent input gives no value.
    EXPECT_EQ(VaultTimestamp::normalized(QStringLiteral("  next week ")), QStringLiteral("next week"));
    EXPECT_EQ(VaultTimestamp::normalized(QStringLiteral(" \t")), std::nullopt);
    EXPECT_EQ(VaultTimestamp::normalized(std::nullopt), std::nullopt);

    EXPECT_EQ(VaultTimestamp::date(QStringLiteral("2024-05-01T09:30:00Z")),
              QDateTime(QDate(2024, 5, 1), QTime(9, 30), Qt::UTC));
    // A date without a time names no single moment, so it is not turned into one.
    EXPECT_EQ(VaultTimestamp::date(QStringLiteral("2024-05-01")), std::nullopt);
    EXPECT_EQ(VaultTimestamp::date(QStringLiteral("")), std::nullopt);
    // What iso8601 writes reads back to the same second.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Compared in whole seconds because writing drops the milliseconds of the current time.
    EXPECT_EQ(VaultTimestamp::date(VaultTimestamp::iso8601(now))->toSecsSinceEpoch(), now.toSecsSinceEpoch());
}

} // namespace

// The PDF of a titled text, read back with poppler's tools: pages, size and document entries
// (pdfinfo), the text in order (pdftotext), and the ink of each page inside its insets (pdftoppm).

#include "LibraryFixture.h"
#include "SorvelProto/Library/Export.h"
#include "support/RunTask.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace sorvel::proto {
namespace {

using test::LibraryTest;
using test::runTask;

// What a poppler tool printed; fails the test when it could not run.
QString poppler(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        ADD_FAILURE() << qPrintable(program) << " failed: " << process.readAllStandardError().constData();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The value of one "Key: value" line of pdfinfo, or nothing when the line is absent.
std::optional<QString> infoField(const QString& info, const QString& key) {
    const QRegularExpression line(QStringLiteral("^") + key + QStringLiteral(":[ \\t]*(.*)$"),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(info);
    return match.hasMatch() ? std::optional(match.captured(1).trimmed()) : std::nullopt;
}

QString pdfFile(const QTemporaryDir& folder, const QString& title, const QString& body) {
    const std::optional<QByteArray> bytes = Export::pdf(title, body);
    EXPECT_TRUE(bytes.has_value());
    const QString path = folder.filePath(QStringLiteral("out.pdf"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes.value_or(QByteArray()));
    return path;
}

QString longBody() {
    QStringList lines;
    for (int i = 1; i <= 120; ++i)
        lines.append(
            QStringLiteral("Строка %1: съешь же ещё этих мягких французских булок, да выпей чаю. "
                           "Широкая электрификация южных губерний даст мощный толчок подъёму сельского "
                           "хозяйства.")
                .arg(i));
    return lines.join(QLatin1Char('\n'));
}

// Words only, so line breaks and hyphenation of the extraction do not matter.
QString words(const QString& text) {
    return text.simplified();
}

TEST(ExportPdf, ALongBodyRunsOnOverA4PagesWithNoDocumentEntries) {
    QTemporaryDir folder;
    const QString path = pdfFile(folder, QStringLiteral("Заметка о планах"), longBody());
    const QString info = poppler(QStringLiteral("pdfinfo"), {path});
    const int pages = infoField(info, QStringLiteral("Pages")).value_or(QStringLiteral("0")).toInt();
    EXPECT_GE(pages, 3) << qPrintable(info);
    EXPECT_EQ(infoField(info, QStringLiteral("Page size")), QStringLiteral("595 x 842 pts (A4)"));
    EXPECT_EQ(infoField(info, QStringLiteral("Title")), std::nullopt) << qPrintable(info);
    EXPECT_EQ(infoField(info, QStringLiteral("Author")), std::nullopt) << qPrintable(info);
    EXPECT_EQ(infoField(info, QStringLiteral("Creator")), std::nullopt) << qPrintable(info);

    // Every font is embedded and maps its glyphs back to Unicode (the "emb" and "uni" columns).
    const QStringList fonts =
        poppler(QStringLiteral("pdffonts"), {path}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GT(fonts.size(), 2);
    for (const QString& font : fonts.mid(2)) {
        const QStringList columns = font.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        ASSERT_GE(columns.size(), 7) << qPrintable(font);
        EXPECT_EQ(columns[columns.size() - 5], QStringLiteral("yes")) << "embedded: " << qPrintable(font);
        EXPECT_EQ(columns[columns.size() - 3], QStringLiteral("yes")) << "unicode: " << qPrintable(font);
    }

    // The text comes back whole and in order.
    const QString text =
        words(poppler(QStringLiteral("pdftotext"),
                      {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")}));
    EXPECT_TRUE(text.startsWith(QStringLiteral("Заметка о планах Строка 1: съешь же ещё")))
        << qPrintable(text.left(200));
    qsizetype at = 0;
    for (int i = 1; i <= 120; ++i) {
        const qsizetype found = text.indexOf(QStringLiteral("Строка %1:").arg(i), at);
        ASSERT_GE(found, at) << "line " << i;
        at = found;
    }
    // No page numbers or other furniture: only the title and the body's words.
    EXPECT_EQ(text, words(QStringLiteral("Заметка о планах ") + longBody()));

    // Each page has ink, all of it inside the 56-point insets (at 36 dpi: 28 pixels, give or
    // take one for smoothing at the edge).
    const QString prefix = folder.filePath(QStringLiteral("page"));
    poppler(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QStringLiteral("36"), QStringLiteral("-gray"), path, prefix});
    const QStringList images =
        QDir(folder.path()).entryList({QStringLiteral("page*.pgm")}, QDir::Files, QDir::Name);
    ASSERT_EQ(images.size(), pages);
    for (const QString& name : images) {
        const QImage page(folder.filePath(name));
        ASSERT_EQ(page.size(), QSize(298, 421)) << qPrintable(name);
        const QRect area(27, 27, 298 - 54, 421 - 54);
        int inkInside = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x) {
                if (qGray(page.pixel(x, y)) > 250) continue;
                if (area.contains(x, y))
                    ++inkInside;
                else
                    ADD_FAILURE() << qPrintable(name) << ": ink in the margin at " << x << "," << y;
            }
        EXPECT_GT(inkInside, 0) << qPrintable(name);
    }
}

TEST(ExportPdf, AnEmptyBodyIsOnePageWithTheTitle) {
    QTemporaryDir folder;
    const QString path = pdfFile(folder, QStringLiteral("Заметка"), QString());
    const QString info = poppler(QStringLiteral("pdfinfo"), {path});
    EXPECT_EQ(infoField(info, QStringLiteral("Pages")), QStringLiteral("1"));
    EXPECT_EQ(words(poppler(QStringLiteral("pdftotext"),
                            {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")})),
              QStringLiteral("Заметка"));
}

TEST_F(LibraryTest, APdfIsLaidOutOffTheMainThreadAndSaved) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("план.pdf"));
    runTask(Export::savePDFTo(QStringLiteral("План"), QStringLiteral("Пункт первый"), path));
    EXPECT_EQ(notices, (QStringList{QStringLiteral("Собираю PDF"), QStringLiteral("Сохранено: план.pdf")}));
    EXPECT_EQ(words(poppler(QStringLiteral("pdftotext"),
                            {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")})),
              QStringLiteral("План Пункт первый"));

    runTask(Export::savePDFTo(QStringLiteral("План"), QString(),
                              folder.filePath(QStringLiteral("нет/план.pdf"))));
    EXPECT_EQ(notices.value(3), QStringLiteral("Не сохранилось: Нет такого файла или папки. Папка: ") +
                                    folder.filePath(QStringLiteral("нет")));
}

} // namespace
} // namespace sorvel::proto
